#!/usr/bin/env bash
# Converts every video under a folder with GNU parallel, on this machine or across several,
# and gathers the command line's JSON results into one summary.
#
#   scripts/convert-library.sh [-S LOGINS] [-j SLOTS] [-c CLI] SOURCE_DIR OUTPUT_DIR PROFILE [CLI OPTIONS...]
#
# -S  GNU parallel's --sshlogin list ("2/:,4/alice@box2": two slots here, four on box2). Every
#     machine must see SOURCE_DIR and OUTPUT_DIR at the same paths (a shared folder) and have
#     the CLI at the same path.
# -j  job slots on each machine without a count of its own in -S (default: 1, since one
#     conversion already uses every core for the usual encoders)
# -c  the command-line program (default: videoconverter-cli from PATH)
#
# Each source is one run of the CLI (`--json -q -y`), so a failing or crashing file never
# takes the others with it. The runs' events go to OUTPUT_DIR/results.jsonl (grouped by file,
# in the order found) and the summary to OUTPUT_DIR/summary.json and standard output. Exit
# status: 0 when every source converted, 1 when one failed, was stopped or gave no result (a
# run that crashed or a machine that went away), 2 for a usage error.
set -euo pipefail

usage() {
  sed -n '4,5p' "$0" | sed 's/^# *//' >&2
  exit 2
}

logins=""
slots=1
cli=videoconverter-cli
while getopts "S:j:c:h" opt; do
  case "$opt" in
    S) logins=$OPTARG ;;
    j) slots=$OPTARG ;;
    c) cli=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || usage
for tool in parallel jq; do
  command -v "$tool" > /dev/null || { echo "convert-library: $tool is not installed" >&2; exit 2; }
done

source_dir=$(realpath -e -- "$1") || exit 2
mkdir -p -- "$2"
output_dir=$(realpath -e -- "$2")
profile=$3
shift 3
case "$cli" in
  /*) ;;
  */*) cli=$(realpath -e -- "$cli") ;;
esac

# A profile or option the CLI refuses is said once, not once per file.
"$cli" -p "$profile" -o "$output_dir" "$@" --list-options > /dev/null || exit 2

# The sources, by the file types the program's Add Folder offers, in a stable order.
list="$output_dir/sources.lst"
find "$source_dir" -type f \( -iname '*.mp4' -o -iname '*.m4v' -o -iname '*.mkv' \
  -o -iname '*.webm' -o -iname '*.avi' -o -iname '*.mov' -o -iname '*.wmv' -o -iname '*.asf' \
  -o -iname '*.flv' -o -iname '*.3gp' -o -iname '*.mpg' -o -iname '*.mpeg' -o -iname '*.vob' \
  -o -iname '*.ts' -o -iname '*.mts' -o -iname '*.m2ts' -o -iname '*.dv' -o -iname '*.ogv' \) \
  -print0 | sort -z > "$list"

results="$output_dir/results.jsonl"
where=(--jobs "$slots")
[ -n "$logins" ] && where+=(--sshlogin "$logins")
# parallel runs its command through a shell, joined by spaces: every part of ours is quoted
# here, and parallel quotes the file name it puts in for {}. Each run's events become one line
# {"source":..., "events":[...]}, so the summary knows which file a run was for even when the
# run said nothing (it crashed, or its machine went away).
run=$(printf '%q ' "$cli" --json -q -y -p "$profile" -o "$output_dir" "$@")
run+='{} | jq -c -s --arg source {} '\''{source: $source, events: .}'\'
# --keep-order writes the lines in the order of the list; a run's own exit status (1 for a
# failed file) is in the summary, so parallel's is not an error here.
parallel -0 --keep-order "${where[@]}" --arg-file "$list" "$run" > "$results" || true

# Every source has one outcome: its row's result; "refused" when the CLI could not add it
# (with the message); "lost" when its run gave neither, never "converted".
jq -n --rawfile sources "$list" '
  [inputs] as $runs
  | ($sources | split("\u0000") | map(select(length > 0))) as $all
  | [ $all[] as $p
      | ([$runs[] | select(.source == $p)] | first // null) as $run
      | ([$run.events[]? | select(.event == "result" and .row != null)] | first) as $r
      | if $r then {path: $p, result: $r.result, output: $r.output, code: $r.code, reason: $r.reason}
        elif ([$run.events[]? | select(.event == "summary" and .refused > 0)] | length) > 0 then
          {path: $p, result: "refused", output: null, code: null,
           reason: ([$run.events[]? | select(.event == "error") | .message] | first)}
        else {path: $p, result: "lost", output: null, code: null, reason: null} end
    ] as $outcomes
  | {
      sources: ($all | length),
      converted: ($outcomes | map(select(.result == "converted")) | length),
      failed: ($outcomes | map(select(.result == "failed")) | length),
      stopped: ($outcomes | map(select(.result == "stopped")) | length),
      refused: ($outcomes | map(select(.result == "refused")) | length),
      lost: ($outcomes | map(select(.result == "lost")) | length),
      outputs: [$outcomes[] | select(.result == "converted") | .output],
      problems: [$outcomes[] | select(.result != "converted") | del(.output)]
    }' "$results" > "$output_dir/summary.json"

cat "$output_dir/summary.json"
jq -e '.converted == .sources' "$output_dir/summary.json" > /dev/null
