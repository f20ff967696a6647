#!/usr/bin/env bash
# Many short command-line conversions at once, to catch a start that cannot set up its shared
# block or its message channel. Each run has a runtime folder and a home of its own (as a sweep
# gives them); the shared blocks of all runs meet in /dev/shm. Every third run converts three
# clips with --jobs 2 (row blocks beside the run's own); with KILL_EVERY=n every n-th run is
# killed with SIGKILL a moment after it starts, so that later starts find its leftovers. With
# PAD=n each run's folder name is n characters longer (a sweep's long row names), which puts
# the run's sockets deep in the file system.
# Prints how many runs failed, and each failure's last line.
#
#   bench/batch/many_starts.sh [BUILD_DIR] [RUNS] [AT_ONCE]
#   (defaults: build, 300, 8; at most 8 at once: the machine is shared)
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-300}
AT_ONCE=${3:-8}
KILL_EVERY=${KILL_EVERY:-0}
PAD=$(printf "%${PAD:-0}s" "" | tr " " "p")
[ "$AT_ONCE" -gt 8 ] && AT_ONCE=8
CLI="$(cd "$BUILD/bin" 2>/dev/null && pwd)/videoconverter-cli"
[ -x "$CLI" ] || { echo "no $CLI: build the program first" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

for n in 1 2 3; do
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 \
        -f lavfi -i sine=duration=1 -shortest -c:v mpeg4 -c:a mp2 "$WORK/clip$n.avi"
done

one() {
    local i=$1 d="$WORK/runs/$1$PAD"
    mkdir -p "$d/runtime" && chmod 700 "$d/runtime"
    local files=("$WORK/clip1.avi") jobs=()
    if ((i % 3 == 0)); then
        files=("$WORK/clip1.avi" "$WORK/clip2.avi" "$WORK/clip3.avi")
        jobs=(--jobs 2)
    fi
    VC_RUNTIME_DIR="$d/runtime" HOME="$d" XDG_CONFIG_HOME="$d/config" \
        "$CLI" -y -q -p generic-mpeg1 "${jobs[@]}" -o "$d/out" "${files[@]}" > "$d/log" 2>&1 &
    local pid=$!
    if ((KILL_EVERY > 0 && i % KILL_EVERY == 0)); then
        sleep "0.0$((RANDOM % 9))"
        kill -KILL "$pid" 2> /dev/null || true
        wait "$pid" || true
        echo "$i killed"
        return
    fi
    local rc=0
    wait "$pid" || rc=$?
    echo "$i $rc"
    if [ "$rc" -ne 0 ]; then
        echo "run $i: $(tail -1 "$d/log")" >&2
    else
        rm -rf "$d"
    fi
}
export -f one
export WORK CLI KILL_EVERY PAD

start=$(date +%s)
seq 1 "$RUNS" | xargs -P "$AT_ONCE" -n 1 bash -c 'one "$@"' _ > "$WORK/results"
end=$(date +%s)
failed=$(awk '$2 != 0 && $2 != "killed"' "$WORK/results" | wc -l)
setup=$(grep -lE "shared block|message channel" "$WORK"/runs/*/log 2> /dev/null | wc -l || true)
echo "$RUNS runs, $AT_ONCE at once, $((end - start)) s: $failed failed, $setup of them at set-up"
[ "$failed" -eq 0 ]
