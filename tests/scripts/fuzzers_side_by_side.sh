#!/usr/bin/env bash
# run-fuzzers.sh starts every fuzzer before the first one ends, with a line as each starts
# and as each ends.
set -euo pipefail
source_dir=$1 build=$2
out=$("$source_dir/scripts/run-fuzzers.sh" "$build" 2)
printf '%s\n' "$out"
mapfile -t fuzzers < <(find "$build/bin" -maxdepth 1 -type f -perm -u+x -name '*fuzz*' -printf '%f\n')
for name in "${fuzzers[@]}"; do
  grep -q "^$name *started" <<<"$out" || { echo "no start line for $name"; exit 1; }
  grep -q "^$name *ended: [0-9]* executions" <<<"$out" || { echo "no end line for $name"; exit 1; }
done
first_end=$(grep -n "ended" <<<"$out" | head -1 | cut -d: -f1)
last_start=$(grep -n "started" <<<"$out" | tail -1 | cut -d: -f1)
((last_start < first_end)) || { echo "one after the other, not side by side"; exit 1; }
