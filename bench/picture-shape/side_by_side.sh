#!/usr/bin/env bash
# Side-by-side frames of a wide PAL DVD source (720x576, SAR 64:45) and its conversions by the
# command-line program to the H.264 MP4, the phone and the DVD image profiles. Each picture shows
# the source frame at its display aspect (1024x576) on the left and the output frame at ITS
# display aspect on the right; an orange circle, round on a 16:9 screen, shows any distortion.
# The circle's measured width/height in each half is printed and must be 1 within 3 %.
#
#   bench/picture-shape/side_by_side.sh [BUILD_DIR] [OUT_DIR]
#   (defaults: build, docs/screenshots; run from the repository's top folder)
set -euo pipefail

BUILD=${1:-build}
OUT=${2:-docs/screenshots}
CLI="$BUILD/bin/videoconverter-cli"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -x "$CLI" ] || { echo "no $CLI: build the program first" >&2; exit 2; }
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# The source: colour bars painted on a square-pixel 1024x576 canvas with a round ring, then
# squeezed into the DVD's 720 columns and flagged 64:45, as a wide DVD picture is stored.
RING='between(hypot(X-W/2,Y-H/2),200,216)'
ff -f lavfi -i "smptehdbars=s=1024x576:r=25:d=3" -f lavfi -i "sine=f=440:d=3:sample_rate=48000" \
   -vf "format=gbrp,geq=r='if($RING,255,r(X,Y))':g='if($RING,128,g(X,Y))':b='if($RING,0,b(X,Y))',scale=720:576,setsar=64/45,format=yuv420p" \
   -target pal-dvd -aspect 16:9 -shortest "$WORK/source.mpg"

convert() {  # profile, folder, extra options...
    local profile=$1 folder=$2
    shift 2
    "$CLI" -y -q -p "$profile" -o "$WORK/$folder" "$@" "$WORK/source.mpg" >&2
}
convert generic-mp4 mp4
convert generic-phone-h264 phone
convert disc-dvdimg dvd --tv-type 1

# width/height of the orange ring's bounding box in a frame shown 576 rows high
roundness() {
    ff -i "$1" -frames:v 1 -f rawvideo -pix_fmt rgb24 "$WORK/frame.rgb"
    python3 - "$WORK/frame.rgb" "$2" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2]); h = len(data) // (3 * w)
xs, ys = [], []
for y in range(h):
    row = data[y * w * 3:(y + 1) * w * 3]
    for x in range(w):
        r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        if r > 200 and 80 < g < 175 and b < 80:
            xs.append(x); ys.append(y)
print("%.3f" % ((max(xs) - min(xs) + 1) / (max(ys) - min(ys) + 1)) if xs else "none")
EOF
}

facts() {  # "WxH SAR s:t DAR d:e" of the first video stream
    ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio,display_aspect_ratio \
        -of default=nw=1:nk=1 "$1" | paste -sd' ' | awk '{printf "%sx%s SAR %s DAR %s", $1, $2, $3, $4}'
}

side_by_side() {  # output file, picture name, label
    local output=$1 name=$2 label=$3
    # each half as a viewer shows it: 576 rows, the width its display aspect asks for
    ff -ss 1 -i "$WORK/source.mpg" -frames:v 1 -vf "scale=1024:576,setsar=1" "$WORK/left.png"
    ff -ss 1 -i "$output" -frames:v 1 -vf "scale='trunc(576*dar/2)*2':576,setsar=1" "$WORK/right.png"
    local lw rw
    lw=$(ffprobe -v error -show_entries stream=width -of csv=p=0 "$WORK/left.png")
    rw=$(ffprobe -v error -show_entries stream=width -of csv=p=0 "$WORK/right.png")
    local lr rr
    lr=$(roundness "$WORK/left.png" "$lw")
    rr=$(roundness "$WORK/right.png" "$rw")
    local src
    src=$(facts "$WORK/source.mpg")
    local out
    out=$(facts "$output")
    # the labels from files: their colons would end a filter option
    printf 'source  %s  (circle w/h %s)' "$src" "$lr" >"$WORK/left.txt"
    printf '%s  %s  (circle w/h %s)' "$label" "$out" "$rr" >"$WORK/right.txt"
    local text="fontfile=$FONT:fontsize=18:x=8:y=11:textfile"
    ff -i "$WORK/left.png" -i "$WORK/right.png" -filter_complex \
       "[0]pad=iw+16:ih+40:0:40:color=white,drawtext=$text=$WORK/left.txt[l];[1]pad=iw:ih+40:0:40:color=white,drawtext=$text=$WORK/right.txt[r];[l][r]hstack" \
       "$OUT/$name"
    printf '%-16s source %s -> circle %s | output %s -> circle %s\n' "$name" "$src" "$lr" "$out" "$rr"
    for v in "$lr" "$rr"; do
        python3 -c "import sys; v=sys.argv[1]; sys.exit(0 if v!='none' and abs(float(v)-1)<=0.03 else 1)" "$v" ||
            { echo "$name: the circle is not round ($v)" >&2; exit 1; }
    done
}

side_by_side "$(find "$WORK/mp4" -name '*.mp4' | head -1)" shape-mp4.png "H.264 MP4"
side_by_side "$(find "$WORK/phone" -type f | head -1)" shape-phone.png "phone"
side_by_side "$(find "$WORK/dvd" -name 'VTS_01_1.VOB' | head -1)" shape-dvd.png "DVD image"
