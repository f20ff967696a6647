#!/usr/bin/env bash
# The window under a Wayland compositor (a headless weston of the test's own, Qt's wayland
# platform): it opens with a file, a second start hands its file over to it there, and it draws
# itself into a screenshot, which is checked to hold a picture (not an empty grab).
# usage: wayland_test.sh PROGRAM_DIR
set -euo pipefail
program_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vc-wayland.XXXXXX")
chmod 700 "$work"
weston_pid=""
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2> /dev/null && wait "$weston_pid" 2> /dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/weston.log" ] && tail -20 "$work/weston.log" >&2; exit 1; }

command -v weston > /dev/null || fail "weston is not installed (scripts/install-deps.sh)"
export XDG_RUNTIME_DIR="$work"
weston --backend=headless-backend.so --socket=vc-wayland --width=1280 --height=800 \
  --no-config --idle-time=0 > "$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do [ -S "$work/vc-wayland" ] && break; sleep 0.1; done
[ -S "$work/vc-wayland" ] || fail "weston did not start"

# A copy of the program folder: the window saves its settings there when it ends.
cp -a "$program_dir" "$work/program"
program_dir="$work/program"

for n in first second; do
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=160x120:r=25:d=1 -c:v mpeg4 "$work/$n clip.avi"
done
run=(env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=vc-wayland HOME="$work/home"
  XDG_CONFIG_HOME="$work/home/.config" VC_RUNTIME_DIR="$work/run")

# The first start waits for a second row, which the second start hands over.
"${run[@]}" VC_SMOKE_TEST=1 VC_SMOKE_ROWS=2 VC_SMOKE_SCREENSHOT="$work/wayland.png" \
  "$program_dir/videoconverter" "$work/first clip.avi" > "$work/first.out" 2>&1 &
first=$!
for _ in $(seq 1 150); do
  compgen -G "$work/run/open-*" > /dev/null && break
  kill -0 "$first" 2> /dev/null || break
  sleep 0.1
done
compgen -G "$work/run/open-*" > /dev/null || fail "the window did not start listening: $(cat "$work/first.out")"
"${run[@]}" "$program_dir/videoconverter" "$work/second clip.avi" > "$work/second.out" 2>&1 \
  || fail "the second start failed: $(cat "$work/second.out")"
status=0
wait "$first" || status=$?
out=$(cat "$work/first.out")
[ "$status" = 0 ] || fail "the window ended with $status: $out"
case "$out" in *"platform wayland"*) ;; *) fail "not on the wayland platform: $out" ;; esac
case "$out" in
  *"row $work/first clip.avi"*"row $work/second clip.avi"*) ;;
  *) fail "the handed-over file did not reach the window: $out" ;;
esac

# The screenshot: a PNG of the window's size with more than a handful of colours.
[ -s "$work/wayland.png" ] || fail "no screenshot"
size=$(echo "$out" | sed -n 's/^shown \([0-9]*x[0-9]*\)$/\1/p')
info=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$work/wayland.png")
[ "$info" = "$size" ] || fail "screenshot $info, window $size"
colours=$(ffmpeg -nostdin -v error -i "$work/wayland.png" -f rawvideo -pix_fmt rgb24 - | od -An -v -tx1 -w3 | sort -u | wc -l)
[ "$colours" -gt 20 ] || fail "the screenshot has $colours colours: an empty window?"
if [ -n "${VC_KEEP_SCREENSHOT:-}" ]; then cp "$work/wayland.png" "$VC_KEEP_SCREENSHOT"; fi
echo "wayland: ok ($size, $colours colours)"
