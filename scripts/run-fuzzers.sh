#!/usr/bin/env bash
# Runs every fuzzer of a build for the given time each, side by side, from the committed seed
# corpus (copied, so the seeds stay small), with a line as each starts and as each ends (how
# many inputs it ran). A finding fails the run and leaves the crashing input in
# BUILD_DIR/fuzz-artifacts/.
# Usage: scripts/run-fuzzers.sh BUILD_DIR SECONDS   (FUZZ_JOBS=N: at most N at once; default all)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2

declare -A dict=([format_amount_fuzz]=currency_mask [host_format_fuzz]=host_format [host_format_diff_fuzz]=host_format
                 [expression_fuzz]=expression [plist_fuzz]=plist [zone_fuzz]=zone)
mapfile -t fuzzers < <(find "$build/bin" -maxdepth 1 -type f -perm -u+x -name '*fuzz*' -printf '%f\n' | sort)
if ((${#fuzzers[@]} == 0)); then
  echo "no fuzzers in $build/bin (configure with -DRBHOST_BUILD_FUZZERS=ON and clang)" >&2
  exit 1
fi
jobs=${FUZZ_JOBS:-${#fuzzers[@]}}
[[ $jobs =~ ^[0-9]+$ ]] && ((jobs >= 1)) || { echo "FUZZ_JOBS must be a number of 1 or more" >&2; exit 2; }
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

run_one() {
  local name=$1 corpus=$build/fuzz-corpus/$1 log=$build/fuzz-logs/$1.log
  mkdir -p "$corpus" "$(dirname "$log")"
  [[ -d fuzz/corpus/$name ]] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  [[ -n ${dict[$name]:-} && -f fuzz/dict/${dict[$name]}.dict ]] && args+=(-dict="fuzz/dict/${dict[$name]}.dict")
  local status=0
  printf '%-22s started, %ss\n' "$name" "$seconds"
  "$build/bin/$name" "${args[@]}" "$corpus" >"$log" 2>&1 || status=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(sed -n 's/.*DONE *cov: \([0-9]*\).*/\1/p' "$log" | tail -1)
  if ((status != 0)); then
    printf '%-22s ended: FAILED (exit %d) after %s runs; see %s\n' "$name" "$status" "${runs:-?}" "$log"
    return 1
  fi
  printf '%-22s ended: %s executions in %ss, %s edges covered\n' "$name" "${runs:-?}" "$seconds" "${cov:-?}"
}

mkdir -p "$build/fuzz-logs"
rm -f "$build"/fuzz-logs/*.failed
for name in "${fuzzers[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  { run_one "$name" || : >"$build/fuzz-logs/$name.failed"; } &
done
wait
! compgen -G "$build/fuzz-logs/*.failed" >/dev/null
