#!/usr/bin/env bash
# The whole picture-shape cross product, outside CI: every source shape (anamorphic PAL and
# NTSC, 4:3 PAL, HDV, square HD, portrait, a quarter-turned phone clip, 4096x2160) through
# every profile of the program at its default choices and at its highest video quality. For
# each output, ffprobe, mediainfo and gst-discoverer-1.0 read the display aspect and ffmpeg's
# cropdetect finds the active picture inside any letter box; a row passes when the frame's or
# the active picture's display aspect is within 1 % of the source's (the disc forms' frame is
# 4:3 or 16:9) and the readers agree within 1 %. Writes a Markdown table.
#
#   bench/picture-shape/sweep.sh [BUILD_DIR] [TABLE] [PROFILE_PATTERN] [SOURCE_PATTERN]
#   (defaults: build, docs/picture-shape-sweep.md, every profile, every source; run from the
#   repository's top folder)
set -uo pipefail

BUILD=${1:-build}
TABLE=${2:-docs/picture-shape-sweep.md}
PROFILES=${3:-.}
SOURCES=${4:-.}
CLI="$BUILD/bin/videoconverter-cli"
[ -x "$CLI" ] || { echo "no $CLI: build the program first" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export VC_RUNTIME_DIR="$WORK/runtime" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$VC_RUNTIME_DIR" && chmod 700 "$VC_RUNTIME_DIR"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# name, size, pixel aspect, rate, extra: 1 s grey clips with a lighter square (no black edges,
# so cropdetect finds only the bars a conversion adds)
source() {
    ff -f lavfi -i "color=c=0x808080:s=$2:r=$4:d=1,drawbox=x=iw/3:y=ih/3:w=iw/3:h=ih/3:color=0xc0c0c0:t=fill,setsar=$3" \
       -f lavfi -i "sine=f=440:r=48000:d=1" -c:v libx264 -preset ultrafast -c:a aac "$WORK/src/$1"
}
mkdir -p "$WORK/src"
source pal169.mkv 720x576 64/45 25
source pal43.mkv 720x576 16/15 25
source ntsc169.mkv 720x480 32/27 30000/1001
source hdv.mkv 1440x1080 4/3 25
source hd.mkv 1920x1080 1 25
source portrait.mkv 1080x1920 1 25
source flat.mp4 1920x1080 1 25
ff -i "$WORK/src/flat.mp4" -c copy -metadata:s:v:0 rotate=90 "$WORK/src/turned.mp4"
rm "$WORK/src/flat.mp4"
source dci4k.mkv 4096x2160 1 25

# the shape a source is seen at
declare -A SHAPE=([pal169.mkv]=1.7778 [pal43.mkv]=1.3333 [ntsc169.mkv]=1.7778 [hdv.mkv]=1.7778
                  [hd.mkv]=1.7778 [portrait.mkv]=0.5625 [turned.mp4]=0.5625 [dci4k.mkv]=1.8963)

ratio() { awk -v t="$1" 'BEGIN { n = split(t, p, /[:\/]/); if (n == 2 && p[2] > 0) printf "%.4f", p[1] / p[2]; else if (t + 0 > 0) printf "%.4f", t; else print "" }'; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > 0 && b > 0 && (a / b - 1) < 0.01 && (b / a - 1) < 0.01) }'; }

# the output file a profile made in a folder (the DVD image's first title set's VOB)
made() {
    local f
    f=$(find "$1" -name 'VTS_01_1.VOB' | head -1)
    [ -n "$f" ] || f=$(find "$1" -type f ! -name '*.IFO' ! -name '*.BUP' ! -name '*.cue' | head -1)
    echo "$f"
}

{
    echo "# Picture shape: the whole cross product"
    echo
    echo "Made by \`bench/picture-shape/sweep.sh\` on $(date -u +%Y-%m-%d). Each row: the source, the"
    echo "profile, the quality (default, or the highest entry of the profile's quality list), the"
    echo "output frame (ffprobe), the display aspect read by ffprobe, mediainfo and"
    echo "gst-discoverer-1.0, the active picture's display aspect (cropdetect) and the verdict"
    echo "(\`ok\`: the active picture within 1 % of the source's shape and the readers agree)."
    echo
    echo "| source | profile | quality | frame | ffprobe | mediainfo | gst | active | verdict |"
    echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- |"
} > "$TABLE.tmp"

mapfile -t profiles < <("$CLI" --list-profiles --json 2>/dev/null |
    sed -n 's/.*"short_name":"\([^"]*\)".*/\1/p' | grep -E -- "$PROFILES")
pass=0 fail=0
for src in $(ls "$WORK/src" | grep -E -- "$SOURCES"); do
    want=${SHAPE[$src]}
    for profile in "${profiles[@]}"; do
        # the quality list's best entry (its place in the list varies by profile)
        for quality in default high; do
            out="$WORK/out/$src-$profile-$quality"
            args=(-y -q -p "$profile" -o "$out")
            [ "$quality" = high ] && args+=(--video-quality "Best Quality")
            case $profile in *vcd* | *dvd*) args+=(--tv-type 1) ;; esac
            if ! "$CLI" "${args[@]}" "$WORK/src/$src" > "$WORK/cli.log" 2>&1; then
                if [ "$quality" = high ] && grep -qi quality "$WORK/cli.log"; then
                    continue  # a profile without a quality list (audio only, same as original)
                fi
                echo "| $src | $profile | $quality | | | | | | failed: $(tail -1 "$WORK/cli.log" | tr '|' '/') |" >> "$TABLE.tmp"
                fail=$((fail + 1))
                continue
            fi
            file=$(made "$out")
            read -r w h sar < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio \
                -of csv=p=0 "$file" 2>/dev/null | tr ',' ' ')
            if [ -z "${w:-}" ]; then
                echo "| $src | $profile | $quality | no video | | | | | - |" >> "$TABLE.tmp"
                rm -rf "$out"
                continue
            fi
            s=$(ratio "${sar:-1:1}"); [ -n "$s" ] || s=1
            probe=$(awk -v w="$w" -v h="$h" -v s="$s" 'BEGIN { printf "%.4f", w * s / h }')
            mi=$(ratio "$(mediainfo --Inform='Video;%DisplayAspectRatio%' "$file" 2>/dev/null | head -1)")
            gst=$(gst-discoverer-1.0 -v "$file" 2>/dev/null | awk '
                /Width:/ && !w { w = $2 } /Height:/ && !h { h = $2 }
                /Pixel aspect ratio:/ && !p { split($4, a, "/"); p = a[1] / a[2] }
                END { if (w && h) printf "%.4f", w * (p ? p : 1) / h }')
            crop=$(ffmpeg -nostdin -i "$file" -an -vf cropdetect=limit=24:round=2:reset=0 -frames:v 10 -f null - 2>&1 |
                grep -o 'crop=[0-9]*:[0-9]*' | tail -1)
            cw=${crop#crop=}; ch=${cw#*:}; cw=${cw%%:*}
            active=$(awk -v w="${cw:-0}" -v h="${ch:-0}" -v s="$s" 'BEGIN { if (h > 0) printf "%.4f", w * s / h }')
            verdict=ok
            near "$active" "$want" || verdict="shape $active, not $want"
            for r in "$mi" "$gst"; do
                [ -z "$r" ] || near "$r" "$probe" || verdict="readers disagree"
            done
            [ "$verdict" = ok ] && pass=$((pass + 1)) || fail=$((fail + 1))
            echo "| $src | $profile | $quality | ${w}x$h $sar | $probe | ${mi:--} | ${gst:--} | ${active:--} | $verdict |" >> "$TABLE.tmp"
            rm -rf "$out"
        done
    done
done
{
    echo
    echo "$pass rows ok, $fail not."
} >> "$TABLE.tmp"
mv "$TABLE.tmp" "$TABLE"
echo "$pass ok, $fail not: $TABLE"
