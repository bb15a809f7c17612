#!/usr/bin/env bash
# install-deps.sh on a system without apt-get: one line naming what it needs, and a failure.
set -euo pipefail
source_dir=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for tool in bash env sed sort head grep id cmake; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
status=0
err=$(PATH=$bin bash "$source_dir/scripts/install-deps.sh" 2>&1 >/dev/null) || status=$?
[[ $status -eq 1 ]] || { echo "exit status $status, not 1"; exit 1; }
[[ $(printf '%s\n' "$err" | wc -l) -eq 1 ]] || { echo "not one line: $err"; exit 1; }
for word in "no apt-get" "CMake 3.25" libicu-dev libgtest-dev; do
  [[ $err == *"$word"* ]] || { echo "no \"$word\" in: $err"; exit 1; }
done
