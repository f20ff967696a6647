#!/usr/bin/env bash
# The whole picture-shape cross product, outside CI: every source shape (anamorphic PAL and
# NTSC, 4:3 PAL, HDV, square HD, portrait, a quarter-turned phone clip, 4096x2160) through
# every profile of the program at its default choices and at its highest video quality.
#
# For each output, ffprobe, mediainfo and gst-discoverer-1.0 read the display aspect and
# ffmpeg's cropdetect finds the active picture inside any letter box. A row passes when
#  - the active picture's display aspect is within 1 % of the source's,
#  - the three readers agree within 1 %,
#  - a device profile's output is inside its device (frame, frame rate, level, bit rate: the
#    rows of src/profiles/DeviceLimits.cpp),
#  - an H.264 or H.265 stream meets the level it states (picture size and sample rate),
#  - a DVD image's IFO states the aspect its VOB is flagged with (lsdvd).
# Encodes run in parallel (JOBS, 6 unless told). Writes a Markdown table.
#
#   JOBS=6 bench/picture-shape/sweep.sh [BUILD_DIR] [TABLE] [PROFILE_PATTERN] [SOURCE_PATTERN]
#   (defaults: build, docs/picture-shape-sweep.md, every profile, every source; run from the
#   repository's top folder; SECONDS_LONG sets the sources' length, 1 unless told)
set -uo pipefail

BUILD=${1:-build}
TABLE=${2:-docs/picture-shape-sweep.md}
PROFILES=${3:-.}
SOURCES=${4:-.}
JOBS=${JOBS:-6}
LENGTH=${SECONDS_LONG:-1}
CLI="$(cd "$BUILD/bin" 2>/dev/null && pwd)/videoconverter-cli"
[ -x "$CLI" ] || { echo "no $CLI: build the program first" >&2; exit 2; }
LIMITS_SOURCE=src/profiles/DeviceLimits.cpp
[ -f "$LIMITS_SOURCE" ] || { echo "run from the repository's top folder" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export CLI WORK
started=$(date +%s)

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# name, size, pixel aspect, rate: grey clips with a lighter square (no black edges, so
# cropdetect finds only the bars a conversion adds)
source() {
    ff -f lavfi -i "color=c=0x808080:s=$2:r=$4:d=$LENGTH,drawbox=x=iw/3:y=ih/3:w=iw/3:h=ih/3:color=0xc0c0c0:t=fill,setsar=$3" \
       -f lavfi -i "sine=f=440:r=48000:d=$LENGTH" -c:v libx264 -preset ultrafast -c:a aac "$WORK/src/$1"
}
mkdir -p "$WORK/src" "$WORK/rows"
source pal169.mkv 720x576 64/45 25 &
source pal43.mkv 720x576 16/15 25 &
source ntsc169.mkv 720x480 32/27 30000/1001 &
source hdv.mkv 1440x1080 4/3 25 &
source hd.mkv 1920x1080 1 25 &
source portrait.mkv 1080x1920 1 25 &
source flat.mp4 1920x1080 1 25 &
source dci4k.mkv 4096x2160 1 25 &
wait
ff -i "$WORK/src/flat.mp4" -c copy -metadata:s:v:0 rotate=90 "$WORK/src/turned.mp4"
rm "$WORK/src/flat.mp4"

# the device rows: short name, frame, rate, codec profile, level, bit rate
perl -0777 -ne 'while (/\{"([a-z0-9-]+)",\s*(\d+),\s*(\d+),\s*(\d+),\s*"([^"]*)",\s*"([^"]*)",\s*(\d+),/g) {
    my ($n, $w, $h, $r, $p, $l, $k) = ($1, $2, $3, $4, $5, $6, $7);
    $l = "-" if $l eq ""; $p =~ s/ /_/g; print "$n $w $h $r $p $l $k\n" }' \
    "$LIMITS_SOURCE" > "$WORK/limits"

ratio() { awk -v t="$1" 'BEGIN { n = split(t, p, /[:\/]/); if (n == 2 && p[2] > 0) printf "%.4f", p[1] / p[2]; else if (t + 0 > 0) printf "%.4f", t; else print "" }'; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > 0 && b > 0 && (a / b - 1) < 0.01 && (b / a - 1) < 0.01) }'; }

# the output file a profile made in a folder (the DVD image's first title set's VOB, else
# an MPEG file, else the first track vcdxrip takes out of a VCD/SVCD image, else the one
# file there)
made() {
    local f
    f=$(find "$1" -name 'VTS_01_1.VOB' | head -1)
    [ -n "$f" ] || f=$(find "$1" -type f \( -name '*.mpg' -o -name '*.vob' \) | head -1)
    local cue
    cue=$(find "$1" -name '*.cue' | head -1)
    if [ -z "$f" ] && [ -n "$cue" ]; then
        mkdir -p "$1/rip" && (cd "$1/rip" && vcdxrip --cue-file="$cue" > /dev/null 2>&1)
        f=$(find "$1/rip" -name '*.mpg' | sort | head -1)
    fi
    [ -n "$f" ] || f=$(find "$1" -type f ! -name '*.IFO' ! -name '*.BUP' | head -1)
    echo "$f"
}

# What is wrong with a stream's level ("" when nothing): the level it states must hold its
# picture (H.264: 16x16 blocks per picture and per second, ISO/IEC 14496-10 Table A-1;
# H.265: luma samples, ITU-T H.265 Table A.8) and be at most the device's.
level_fault() {  # codec, level code as ffprobe says it, width, height, fps, device level or -
    awk -v c="$1" -v code="$2" -v w="$3" -v h="$4" -v fps="$5" -v dev="$6" 'BEGIN {
        if (c == "h264") {
            n = split("10 11 12 13 20 21 22 30 31 32 40 41 42 50 51 52 60 61 62", L, " ")
            split("99 396 396 396 396 792 1620 1620 3600 5120 8192 8192 8704 22080 36864 36864 139264 139264 139264", F, " ")
            split("1485 3000 6000 11880 11880 19800 20250 40500 108000 216000 245760 245760 522240 589824 983040 2073600 4177920 8355840 16711680", R, " ")
            size = int((w + 15) / 16) * int((h + 15) / 16); scale = 10
        } else if (c == "hevc") {
            n = split("30 60 63 90 93 120 123 150 153 156 180 183 186", L, " ")
            split("36864 122880 245760 552960 983040 2228224 2228224 8912896 8912896 8912896 35651584 35651584 35651584", F, " ")
            split("552960 3686400 7372800 16588800 33177600 66846720 133693440 267386880 534773760 1069547520 1069547520 2139095040 4278190080", R, " ")
            size = w * h; scale = 30
        } else exit
        for (i = 1; i <= n; i++) if (L[i] == code) break
        if (i > n) { printf "level %s unknown", code; exit }
        if (size > F[i] || size * fps > R[i] * 1.001) { printf "level %g does not hold %dx%d@%g", code / scale, w, h, fps; exit }
        if (dev != "-" && code / scale > dev + 0.0001) printf "level %g above the device'\''s %s", code / scale, dev
    }'
}

# MPEG-4 Part 2: the level stated is at most the device's (ISO/IEC 14496-2 Annex N order)
mpeg4_fault() {  # profile name as ffprobe says it, level code, device codec profile, level
    awk -v p="$1" -v code="$2" -v devp="$3" -v dev="$4" 'BEGIN {
        adv = index(p, "Advanced Simple") > 0
        if (adv != (devp == "MPEG-4_ASP")) { printf "%s, device takes %s", p, devp; exit }
        if (adv) { split("1 2 3 7 4 5", C, " "); split("1 2 3 3b 4 5", N, " ") }
        else { split("1 9 2 3 4 5", C, " "); split("1 0b 2 3 4a 5", N, " ") }
        for (i = 1; i <= 6; i++) { if (C[i] == code) s = i; if (N[i] == dev) d = i }
        if (!s) { printf "level code %s unknown", code; exit }
        if (d && s > d) printf "level %s above the device'\''s %s", N[s], dev
    }'
}

# One row of the table: convert, read, judge. Writes rows/<key>.md and rows/<key>.verdict.
row() {
    local src=$1 profile=$2 quality=$3 want=$4 key="$1-$2-$3"
    local out="$WORK/out/$key" home="$WORK/home/$key" log="$WORK/rows/$key.log"
    local md="$WORK/rows/$key.md" verdict_file="$WORK/rows/$key.verdict"
    mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
    local args=(-y -q -p "$profile" -o "$out")
    [ "$quality" = high ] && args+=(--video-quality "Best Quality")
    case $profile in *vcd* | *dvd*) args+=(--tv-type 1) ;; esac
    local t0 t1
    t0=$(date +%s.%N)
    VC_RUNTIME_DIR="$home/runtime" HOME="$home" XDG_CONFIG_HOME="$home/config" \
        "$CLI" "${args[@]}" "$WORK/src/$src" > "$log" 2>&1
    local rc=$?
    t1=$(date +%s.%N)
    local secs
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
    if [ $rc -ne 0 ]; then
        if [ "$quality" = high ] && grep -qi quality "$log"; then
            echo skip > "$verdict_file"  # no quality list (audio only, same as original)
        else
            echo "| $src | $profile | $quality | | | | | | $secs | failed: $(tail -1 "$log" | tr '|' '/') |" > "$md"
            echo miss > "$verdict_file"
        fi
        rm -rf "$out" "$home"
        return
    fi
    local file
    file=$(made "$out")
    local facts codec w h sar fps plevel level
    facts=$(ffprobe -v error -select_streams v:0 \
        -show_entries stream=codec_name,profile,width,height,sample_aspect_ratio,r_frame_rate,level \
        -of default=nw=1 "$file" 2>/dev/null)
    fact() { sed -n "s/^$1=//p" <<< "$facts" | head -1; }
    codec=$(fact codec_name) plevel=$(fact profile) w=$(fact width) h=$(fact height)
    sar=$(fact sample_aspect_ratio) fps=$(fact r_frame_rate) level=$(fact level)
    [ "$sar" != N/A ] && [ "$sar" != 0:1 ] || sar=1:1
    if [ -z "${w:-}" ]; then
        if [ "$quality" = high ]; then echo skip > "$verdict_file"; else
            echo "| $src | $profile | $quality | no video | | | | | $secs | - |" > "$md"
            echo novideo > "$verdict_file"
        fi
        rm -rf "$out" "$home"
        return
    fi
    local s probe mi gst crop cw ch active
    s=$(ratio "${sar:-1:1}"); [ -n "$s" ] || s=1
    fps=$(ratio "$fps")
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
    local faults=()
    near "$active" "$want" || faults+=("shape $active, not $want")
    local r
    for r in "$mi" "$gst"; do
        # MPEG-1's pel aspect codes are read from two tables (ffprobe: code 8 is 0.9157,
        # mediainfo and GStreamer 0.9375): said as such
        [ -z "$r" ] || near "$r" "$probe" || {
            [ "$codec" = mpeg1video ] && faults+=("readers disagree (MPEG-1 pel aspect table)") ||
                faults+=("readers disagree")
            break
        }
    done
    # the device's limits
    local dev dw dh dfps dprof dlevel dkbit
    dev=$(awk -v p="$profile" '$1 == p' "$WORK/limits")
    dlevel=-
    local inside=""
    if [ -n "$dev" ]; then
        read -r _ dw dh dfps dprof dlevel dkbit <<< "$dev"
        [ "$w" -le "$dw" ] && [ "$h" -le "$dh" ] || faults+=("frame ${w}x$h outside ${dw}x$dh")
        awk -v f="$fps" -v m="$dfps" 'BEGIN { exit !(f <= m * 1.001) }' || faults+=("rate $fps above $dfps")
        local kbit
        kbit=$(ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$file" 2>/dev/null |
            awk -v fps="$fps" '{ b += $1; n++ } END { if (n && fps > 0) printf "%.0f", b * 8 / 1000 / (n / fps) }')
        # the first key picture, which the decoder's buffer takes ahead of the rate, is most
        # of a short clip: 5 % over the ceiling is that picture
        awk -v k="${kbit:-0}" -v m="$dkbit" 'BEGIN { exit !(k <= m * 1.05) }' || faults+=("${kbit} kbit/s above $dkbit")
        if [ "$codec" = mpeg4 ] && [ "$dlevel" != - ]; then
            local mf
            mf=$(mpeg4_fault "$plevel" "$level" "$dprof" "$dlevel")
            [ -z "$mf" ] || faults+=("$mf")
        fi
        inside=" ${kbit}k"
    fi
    local lf
    lf=$(level_fault "$codec" "$level" "$w" "$h" "$fps" "$dlevel")
    [ -z "$lf" ] || faults+=("$lf")
    # a DVD image: its IFO states what the VOB is flagged with
    if [ -d "$(dirname "$file")" ] && [ "$(basename "$file")" = VTS_01_1.VOB ]; then
        local ifo vob
        ifo=$(lsdvd -v "$(dirname "$(dirname "$file")")" 2>/dev/null | sed -n 's/.*Aspect ratio: \([0-9]*\/[0-9]*\).*/\1/p' | head -1)
        vob=$(ffprobe -v error -select_streams v:0 -show_entries stream=display_aspect_ratio -of default=nw=1:nk=1 "$file" | head -1)
        [ "${ifo:-none}" = "${vob/:/\/}" ] || faults+=("IFO ${ifo:-none}, VOB $vob")
        inside=" IFO ${ifo:-none}"
    fi
    local verdict=ok
    [ ${#faults[@]} -eq 0 ] || verdict=$(IFS=';'; echo "${faults[*]}" | sed 's/;/; /g')
    echo "| $src | $profile | $quality | ${w}x$h $sar ${codec}${level:+ L$level}$inside | $probe | ${mi:--} | ${gst:--} | ${active:--} | $secs | $verdict |" > "$md"
    [ "$verdict" = ok ] && echo ok > "$verdict_file" || echo miss > "$verdict_file"
    rm -rf "$out" "$home"
}
export -f row made ratio near level_fault mpeg4_fault

# the shape a source is seen at
declare -A SHAPE=([pal169.mkv]=1.7778 [pal43.mkv]=1.3333 [ntsc169.mkv]=1.7778 [hdv.mkv]=1.7778
                  [hd.mkv]=1.7778 [portrait.mkv]=0.5625 [turned.mp4]=0.5625 [dci4k.mkv]=1.8963)

mapfile -t profiles < <("$CLI" --list-profiles --json 2>/dev/null |
    sed -n 's/.*"short_name":"\([^"]*\)".*/\1/p' | grep -E -- "$PROFILES")
# the slow ones first (the largest source), so that the pool ends together
for src in dci4k.mkv hd.mkv turned.mp4 portrait.mkv hdv.mkv pal169.mkv pal43.mkv ntsc169.mkv; do
    echo "$src" | grep -qE -- "$SOURCES" || continue
    for profile in "${profiles[@]}"; do
        for quality in default high; do
            echo "$src $profile $quality ${SHAPE[$src]}"
        done
    done
done > "$WORK/jobs"
total=$(wc -l < "$WORK/jobs")
echo "$total conversions, $JOBS at a time" >&2
xargs -P "$JOBS" -L 1 bash -c 'row "$@"' _ < "$WORK/jobs"

elapsed=$(( $(date +%s) - started ))
ok=$(cat "$WORK"/rows/*.verdict 2>/dev/null | grep -c '^ok$')
miss=$(cat "$WORK"/rows/*.verdict 2>/dev/null | grep -c '^miss$')
novideo=$(cat "$WORK"/rows/*.verdict 2>/dev/null | grep -c '^novideo$')
skip=$(cat "$WORK"/rows/*.verdict 2>/dev/null | grep -c '^skip$')
{
    echo "# Picture shape: the whole cross product"
    echo
    echo "Made by \`bench/picture-shape/sweep.sh\` on $(date -u '+%Y-%m-%d %H:%M') UTC. Each row: the"
    echo "source, the profile, the quality (default, or the highest entry of the profile's quality"
    echo "list), what ffprobe reads of the output, the display aspect read by ffprobe, mediainfo and"
    echo "gst-discoverer-1.0, the active picture's display aspect (cropdetect), the conversion's"
    echo "seconds and the verdict (\`ok\`: the active picture within 1 % of the source's shape, the"
    echo "readers agree within 1 %, a device profile inside its device's frame, rate, level and bit"
    echo "rate, an H.264/H.265 stream inside the level it states, a DVD image's IFO aspect equal to"
    echo "its VOB's)."
    echo
    echo "| source | profile | quality | output (ffprobe: frame, pixel aspect, codec, level; device: kbit/s; DVD image: IFO) | ffprobe | mediainfo | gst | active | s | verdict |"
    echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
    cat "$WORK"/rows/*.md 2>/dev/null | sort -t'|' -k3,3 -k2,2 -k4,4
    echo
    echo "$total conversions in $((elapsed / 60)) min $((elapsed % 60)) s ($JOBS at a time, ${LENGTH} s sources):"
    echo "$ok rows ok, $miss missed, $novideo without video (sound-only profiles), $skip not run at the"
    echo "highest quality (no quality list)."
} > "$TABLE.tmp"
mv "$TABLE.tmp" "$TABLE"
echo "$ok ok, $miss missed, $novideo no video, $skip skipped, ${elapsed} s: $TABLE"
