#!/bin/bash
# Two venc binaries given the same jobs must write the same bytes: a check that a change in
# how venc decides its settings changed no output. Matroska/WebM carry a random segment id,
# so those are compared packet by packet (ffprobe -show_packets with the data hashed).
#
# usage: bench/venc/plan_equal.sh OLD_VENC NEW_VENC [WORKDIR]
#   Give the same binary twice to see which jobs are deterministic at all.
# Exit status 0 when every job is equal. Not run by ctest.
set -u
old=$1
new=$2
work=${3:-$(mktemp -d /tmp/plan_equal.XXXXXX)}
mkdir -p "$work"
cd "$work" || exit 2

# sources: 4 s of picture and sound; an anamorphic interlaced-flagged one; an H.264/AAC MP4
# that can be copied; an MP3 that can be copied
[ -f src.mkv ] || ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25:d=4 \
    -f lavfi -i sine=f=440:r=48000:d=4 -ac 2 -c:v ffv1 -c:a pcm_s16le src.mkv
[ -f sar.mkv ] || ffmpeg -v error -f lavfi -i testsrc2=s=352x288:r=30000/1001:d=3 \
    -f lavfi -i sine=f=330:r=44100:d=3 -vf setsar=12/11 -c:v ffv1 -c:a pcm_s16le sar.mkv
[ -f fit.mp4 ] || ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25:d=4 \
    -f lavfi -i sine=f=440:r=44100:d=4 -ac 2 -c:v libx264 -profile:v main -b:v 300k \
    -pix_fmt yuv420p -c:a aac -b:a 96k fit.mp4
[ -f fit.mp3 ] || ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=4 -ac 2 \
    -c:a libmp3lame -b:a 128k fit.mp3

# name|source|output suffix|venc options
jobs=(
"vcd|src.mkv|mpg|-oac lavc -ovc lavc -lavcopts vcodec=mpeg1video:vbitrate=1150:vrc_maxrate=1150:vrc_buf_size=327:keyint=18:acodec=mp2:abitrate=224 -vf scale=352:240,harddup -srate 44100 -channels 2 -ofps 30000/1001 -of mpeg -mpegopts format=xvcd"
"vcd-defaults|src.mkv|mpg|-oac lavc -ovc lavc -vf scale=352:288 -ofps 25 -of mpeg -mpegopts format=xvcd"
"svcd|src.mkv|mpg|-oac lavc -ovc lavc -lavcopts vcodec=mpeg2video:vbitrate=2100:vrc_maxrate=2500:vrc_buf_size=1835:keyint=15:aspect=4/3:acodec=mp2:abitrate=224 -vf scale=480:576,harddup -srate 44100 -channels 2 -ofps 25 -of mpeg -mpegopts format=xsvcd"
"dvd|src.mkv|vob|-oac lavc -ovc lavc -lavcopts vcodec=mpeg2video:vbitrate=3100:vrc_maxrate=9000:vrc_buf_size=1835:keyint=18:aspect=16/9:acodec=ac3:abitrate=192 -vf scale=720:480,harddup -srate 48000 -channels 2 -ofps 30000/1001 -of mpeg -mpegopts format=dvd"
"dvd-defaults|sar.mkv|vob|-oac lavc -ovc lavc -of mpeg -mpegopts format=dvd"
"mpeg1|src.mkv|mpg|-oac lavc -ovc lavc -lavcopts vcodec=mpeg1video:vbitrate=800:keyint=15:acodec=mp2:abitrate=128 -vf scale=320:240 -srate 44100 -channels 2 -ofps 25 -of mpeg -mpegopts format=mpeg1"
"mpeg2|sar.mkv|mpg|-oac lavc -ovc lavc -lavcopts vcodec=mpeg2video:vbitrate=2000:keyint=15:acodec=mp2:abitrate=192 -of mpeg -mpegopts format=mpeg2"
"h264-mp4|src.mkv|mp4|-oac lavc -ovc lavc -lavcopts vcodec=libx264:vbitrate=600:aspect=4/3:acodec=aac:abitrate=128:threads=1 -vf scale=320:240 -srate 44100 -channels 2 -ofps 25 -of lavf -lavfopts format=mp4"
"ipod|src.mkv|mp4|-oac lavc -ovc x264 -x264encopts bitrate=500:profile=baseline:level=1.3 -lavcopts acodec=aac:abitrate=128:threads=1 -vf scale=320:240 -srate 44100 -channels 2 -of lavf -lavfopts format=ipod"
"x264-crf|sar.mkv|mp4|-oac lavc -ovc x264 -x264encopts crf=26:vbv_maxrate=800:preset=fast -lavcopts acodec=aac:threads=1 -vf scale=-3:240 -of lavf -lavfopts format=mp4:faststart"
"mpeg4-avi|src.mkv|avi|-oac mp3lame -lameopts abr:br=128:mode=0 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=700:vmax_b_frames=1:mbd=2:aspect=4/3 -ffourcc DX50 -vf scale=320:240 -srate 44100 -channels 2 -af volume=3 -of avi -idx"
"mpeg4-default-rate|sar.mkv|avi|-oac mp3lame -ovc lavc -of avi"
"mpeg4-qscale|src.mkv|mp4|-oac lavc -ovc lavc -lavcopts vcodec=mpeg4:vqscale=4:mbd=2:trell:acodec=aac:abitrate=96 -vf scale=176:144 -channels 1 -of lavf -lavfopts format=3gp"
"xvid|src.mkv|avi|-oac mp3lame -lameopts abr:br=128:mode=0 -ovc xvid -xvidencopts bitrate=600:max_bframes=1 -ffourcc XVID -vf scale=320:240 -srate 44100 -channels 2 -of avi -idx"
"wmv|src.mkv|wmv|-oac lavc -ovc lavc -lavcopts vcodec=wmv2:vbitrate=500:acodec=wmav2:abitrate=128 -vf scale=320:240 -srate 44100 -channels 2 -of lavf -lavfopts format=wmv"
"flv|src.mkv|flv|-oac mp3lame -lameopts cbr:br=96:mode=0 -ovc lavc -lavcopts vcodec=flv:vbitrate=400 -vf scale=320:240 -channels 2 -of lavf"
"h263-box|sar.mkv|3gp|-oac lavc -ovc lavc -lavcopts vcodec=h263:vbitrate=200:acodec=aac:abitrate=32 -vf scale=200:150 -channels 1 -srate 8000 -of lavf -lavfopts format=3gp"
"mkv-mpeg4|src.mkv|mkv|-oac lavc -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=700:acodec=libvorbis:abitrate=128 -vf scale=320:240,expand=320:240 -of lavf -lavfopts format=matroska"
"mp3|src.mkv|mp3|-novideo -oac mp3lame -lameopts cbr:br=128:mode=0 -srate 44100 -af volume=-2 -of lavf -lavfopts format=mp3"
"mp3-vbr|src.mkv|mp3|-novideo -oac mp3lame -lameopts vbr=4:mode=3 -of lavf -lavfopts format=mp3"
"m4a|src.mkv|m4a|-novideo -oac lavc -lavcopts acodec=aac:abitrate=128 -srate 44100 -channels 2 -of lavf -lavfopts format=ipod"
"pcm-avi|src.mkv|avi|-oac pcm -ovc lavc -lavcopts vcodec=mpeg4:vqscale=3 -of avi"
"copy-fit|fit.mp4|mp4|-copyfit -oac lavc -ovc x264 -x264encopts bitrate=400:profile=main:level=3 -lavcopts acodec=aac:abitrate=128:threads=1 -of lavf -lavfopts format=mp4"
"copy-refused|fit.mp4|mp4|-copyfit -oac lavc -ovc x264 -x264encopts bitrate=200:profile=baseline -lavcopts acodec=aac:abitrate=128:threads=1 -of lavf -lavfopts format=mp4"
"copy-mp3|fit.mp3|mp3|-copyfit -novideo -oac mp3lame -lameopts cbr:br=128 -of lavf -lavfopts format=mp3"
"stream-copy|fit.mp4|mkv|-oac copy -ovc copy -of lavf -lavfopts format=matroska"
)

bad=0
run() {  # binary, tag, name, source, suffix, options
    local out="$2-$3.$5"
    rm -f "$out"
    # shellcheck disable=SC2086
    "$1" $6 "$4" -o "$out" 2>&1 | tr -d '\r' |
        sed -e 's/Converting [0-9.]*%//g' -e 's/0x[0-9a-f]*/0x/g' -e '/^$/d' >"$2-$3.log"
    echo "${PIPESTATUS[0]}" >>"$2-$3.log"
}
digest() {  # file: bytes, or packets for the formats with a random id
    case "$1" in
    *.mkv | *.webm)
        ffprobe -v error -show_packets -show_data_hash md5 -show_entries \
            packet=stream_index,pts,dts,duration,size,flags,data_hash "$1" | md5sum ;;
    *) md5sum <"$1" ;;
    esac
}
for job in "${jobs[@]}"; do
    IFS='|' read -r name src suffix opts <<<"$job"
    run "$old" a "$name" "$src" "$suffix" "$opts"
    run "$new" b "$name" "$src" "$suffix" "$opts"
    la=$(grep -v '^venc: \|^[0-9]*$' "a-$name.log" | head -1)
    if [ ! -f "a-$name.$suffix" ] || [ ! -f "b-$name.$suffix" ]; then
        if [ -f "a-$name.$suffix" ] || [ -f "b-$name.$suffix" ] ||
            ! diff -q "a-$name.log" "b-$name.log" >/dev/null; then
            echo "DIFF  $name (one run failed: see $work/a-$name.log, b-$name.log)"
            bad=1
        else
            echo "SAME  $name (both failed alike) $la"
        fi
        continue
    fi
    if [ "$(digest "a-$name.$suffix")" = "$(digest "b-$name.$suffix")" ] &&
        diff -q "a-$name.log" "b-$name.log" >/dev/null; then
        echo "SAME  $name ($(stat -c %s "b-$name.$suffix") bytes)"
    else
        echo "DIFF  $name"
        bad=1
    fi
done
echo "work folder: $work"
exit $bad
