#!/usr/bin/env bash
# Builds the fuzz targets (clang, a build folder of their own) and runs each for SECONDS.
# New inputs go to a scratch corpus in the build folder, never into the seeds of fuzz/corpus;
# a crash, hang or leak leaves its input in BUILD/artifacts/ and fails the run.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]   (environment: FUZZ_BUILD, JOBS)
set -uo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD=${FUZZ_BUILD:-build-fuzz}
JOBS=${JOBS:-2}
ALL="fuzz_ini fuzz_langfile fuzz_profiles fuzz_cmdline fuzz_vencoptions fuzz_decodescript fuzz_mask"
TARGETS=${*:-$ALL}

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVC_FUZZ=ON -DVC_BUILD_TESTS=OFF -DVC_BUILD_BENCH=OFF >/dev/null || exit 1
fi
cmake --build "$BUILD" -j "$JOBS" --target vc_fuzzers || exit 1

mkdir -p "$BUILD/artifacts"

# One target: runs it for SECONDS_EACH and prints its line; exits non-zero on a finding.
run_one() {
  local t=$1 work="$BUILD/corpus/$1" log="$BUILD/$1.log" rc runs cov
  mkdir -p "$work"
  # -rss_limit_mb and -timeout make a leak of memory or a hang a finding, not a stall.
  "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t-" "$work" "fuzz/corpus/$t" \
    >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ $rc -ne 0 ]; then
    echo "FAIL  $t  (exit $rc; see $log)"
    grep -m3 -E 'ERROR|property failed|SUMMARY' "$log" | sed 's/^/      /'
    return 1
  fi
  echo "ok    $t  ${SECONDS_EACH}s  ${runs:-?} executions  ${cov}  corpus $(ls "$work" | wc -l)"
}

# The targets are single-threaded: JOBS of them run side by side, each on a core of its own.
failed=0
running=0
for t in $TARGETS; do
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
