#!/usr/bin/env bash
# Runs docs/cli.md's recipe for a library (scripts/convert-library.sh) on this machine with two
# job slots given as an ssh login list ("2/:" is two slots on the local machine), over a folder
# with non-ASCII and quoted names, two sources of one name, a file that is not a video and a
# run that dies; then checks the gathered summary against the files really written.
# usage: library_recipe_test.sh PROGRAM_DIR SOURCE_DIR
set -euo pipefail
program_dir=$1
source_root=$2
recipe="$source_root/scripts/convert-library.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/library recipé.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/videos/sub dir"
clip() {
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=160x120:r=25:d=1 -f lavfi -i sine=d=1 \
    -c:v libx264 -c:a aac -shortest "$1"
}
clip "$work/videos/a.mp4"
clip "$work/videos/sub dir/a.mp4"
clip "$work/videos/sub dir/été ü.mp4"
clip "$work/videos/it's.mp4"
clip "$work/videos/crash.mp4"
head -c 5000 /dev/urandom > "$work/videos/broken.avi"

# The CLI as the recipe runs it, except that the run for crash.mp4 dies as a crashed or
# killed run would: no result of its own.
cat > "$work/cli" <<WRAP
#!/usr/bin/env bash
for a in "\$@"; do case "\$a" in *crash.mp4) kill -KILL \$\$ ;; esac; done
exec "$program_dir/videoconverter-cli" "\$@"
WRAP
chmod +x "$work/cli"

status=0
"$recipe" -S 2/: -c "$work/cli" "$work/videos" "$work/out" generic-mp4 > "$work/stdout" || status=$?
[ "$status" = 1 ] || fail "exit status $status, expected 1 (one refused, one lost)"
summary="$work/out/summary.json"
cmp -s "$summary" "$work/stdout" || fail "the summary printed is not the one written"

check() { jq -e "$1" "$summary" > /dev/null || { cat "$summary" >&2; fail "summary: $1"; }; }
check '.sources == 6 and .converted == 4 and .failed == 0 and .refused == 1 and .lost == 1'
check '[.problems[] | select(.result == "refused") | .path] == ["'"$work"'/videos/broken.avi"]'
check '[.problems[] | select(.result == "lost") | .path] == ["'"$work"'/videos/crash.mp4"]'
check '.outputs | unique | length == 4'

# Every output the summary names exists and is read by ffprobe as the profile's H.264; the
# output folder holds no other video.
jq -r '.outputs[]' "$summary" | while IFS= read -r out; do
  [ -s "$out" ] || fail "missing output $out"
  codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$out")
  [ "$codec" = h264 ] || fail "$out: video codec '$codec'"
done
videos=$(find "$work/out" -name '*.mp4' | wc -l)
[ "$videos" = 4 ] || fail "$videos videos in the output folder, expected 4"

# A folder whose files all convert ends with status 0; a profile the CLI does not know is said
# once, before any file is touched, with status 2.
mkdir "$work/good"
cp "$work/videos/a.mp4" "$work/good/"
"$recipe" -j 2 -c "$program_dir/videoconverter-cli" "$work/good" "$work/out2" generic-mp4 > /dev/null \
  || fail "an all-good folder did not end with status 0"
status=0
"$recipe" -c "$program_dir/videoconverter-cli" "$work/good" "$work/out3" no-such-profile \
  > /dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "an unknown profile ended with $status, expected 2"
[ ! -e "$work/out3/results.jsonl" ] || fail "an unknown profile still ran the files"
echo "library recipe: ok"
