#!/bin/sh
# Instructions of one call of a benchmark's host call, by callgrind: two runs of different
# lengths, so the warm-up (mask compiling, locale loading) cancels out of the difference.
# usage: bench/callgrind-per-call.sh BENCH_BINARY [BENCHMARK_NAME]   (default Format/plugin)
set -eu
bin=${1:?usage: $0 BENCH_BINARY [BENCHMARK_NAME]}
name=${2:-Format/plugin}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
measure() {  # min_time -> "instructions calls" of host::LoadedPlugin::Call
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$bin" \
    --benchmark_filter="^$name\$" --benchmark_min_time="$1" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes --tree=calling "$tmp/out" 2>/dev/null |
    awk '/> .*host::LoadedPlugin::Call\(REALobjectStruct\*/ && !done {
           ir = $1; gsub(",", "", ir); calls = $0; sub(/.*\(/, "", calls); sub(/x\).*/, "", calls);
           gsub(",", "", calls); print ir, calls; done = 1 }'
}
set -- $(measure 0.02) $(measure 0.1)
echo "$name: $(( ($3 - $1) / ($4 - $2) )) instructions per call ($2 and $4 calls measured)"
