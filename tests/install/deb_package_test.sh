#!/usr/bin/env bash
# The Debian package as `make deb` makes it (CPack from the build folder's install rules), in
# a folder of this test: its control fields, lintian with no error, and the program run from
# the package's files unpacked with dpkg-deb -x (never installed on this machine): the command
# line converts a clip, the window opens offscreen with a file.
# usage: deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vc-deb.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip instead of the shipped xz: the same files, in a fraction of the time.
(cd "$build" && cpack -G DEB -B "$work/packages" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
  -D CPACK_OUTPUT_FILE_PREFIX="$work/packages" > "$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(find "$work/packages" -maxdepth 1 -name 'videoconverter_*.deb' | head -1)
[ -n "$deb" ] || fail "no package made"

depends=$(dpkg-deb -f "$deb" Depends)
for need in vcdimager dvdauthor libavcodec libqt6widgets6 libgstreamer1.0-0; do
  case "$depends" in *"$need"*) ;; *) fail "Depends lacks $need: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Package)" = videoconverter ] || fail "package name"
dpkg-deb -c "$deb" > "$work/contents"
grep -q ' ./usr/share/doc/videoconverter/copyright$' "$work/contents" || fail "no copyright file"
grep -q ' ./usr/share/doc/videoconverter/changelog.gz$' "$work/contents" || fail "no changelog"

command -v lintian > /dev/null || fail "lintian is not installed (scripts/install-deps.sh)"
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
echo "lintian:"
cat "$work/lintian.log"

root="$work/root"
dpkg-deb -x "$deb" "$root"
env_run=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work/home"
  XDG_CONFIG_HOME="$work/home/.config" VC_RUNTIME_DIR="$work/run")
version=$("${env_run[@]}" "$root/usr/bin/videoconverter-cli" --version) \
  || fail "the packaged CLI does not start"
case "$version" in *videoconverter-cli*) ;; *) fail "the packaged CLI's version: $version" ;; esac

clip="$work/clip é.avi"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=160x120:r=25:d=1 -f lavfi -i sine=d=1 \
  -c:v mpeg4 -c:a mp3 -shortest "$clip"
"${env_run[@]}" "$root/usr/bin/videoconverter-cli" -q -p generic-mp4 -o "$work/out" "$clip" \
  || fail "the packaged CLI did not convert"
codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 \
  "$work/out/clip é.mp4")
[ "$codec" = h264 ] || fail "the packaged CLI wrote '$codec'"

smoke=$("${env_run[@]}" VC_SMOKE_TEST=1 "$root/usr/bin/videoconverter" "$clip" 2>&1) \
  || fail "the packaged window did not start: $smoke"
case "$smoke" in *"row $clip"*) ;; *) fail "the packaged window did not add the file: $smoke" ;; esac
echo "deb package: ok ($(du -k "$deb" | cut -f1) KiB with gzip)"
