#!/usr/bin/env bash
# install-deps.sh as a user who is not root, with packages missing: without sudo, and with a sudo
# that wants a password and has no terminal to ask on, one line says what to run as root and the
# script stops; a sudo that needs no password is used. apt-get, dpkg-query, id and sudo are
# stand-ins that log what they were asked, so nothing is installed.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"
for tool in bash env sed sort head grep cmake cat true; do ln -s "$(type -P "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"  # nothing installed
printf '#!/bin/sh\necho "apt-get $*" >>"%s/log"\n' "$work" >"$bin/apt-get"
chmod +x "$bin/id" "$bin/dpkg-query" "$bin/apt-get"

run() {  # the sudo stand-in's body, or "" for no sudo at all
  rm -f "$bin/sudo" "$work/log"
  if [[ -n $1 ]]; then
    printf '#!/bin/sh\n%s\n' "$1" >"$bin/sudo"
    chmod +x "$bin/sudo"
  fi
  status=0
  err=$(PATH=$bin bash "$source_dir/scripts/install-deps.sh" </dev/null 2>&1 >/dev/null) || status=$?
}
refused() {
  [[ $status -eq 1 ]] || { echo "$1: exit status $status, not 1: $err"; exit 1; }
  [[ $(printf '%s\n' "$err" | wc -l) -eq 1 ]] || { echo "$1: not one line: $err"; exit 1; }
  for word in "as root run:" "apt-get update && apt-get install" libicu-dev libgtest-dev; do
    [[ $err == *"$word"* ]] || { echo "$1: no \"$word\" in: $err"; exit 1; }
  done
  [[ ! -e $work/log ]] || { echo "$1: apt-get ran: $(cat "$work/log")"; exit 1; }
}

run ""
refused "no sudo"
# sudo -n fails when it would need a password
run 'if [ "$1" = -n ]; then echo "sudo: a password is required" >&2; exit 1; fi; exit 1'
refused "sudo asking for a password"
# a sudo that needs no password runs apt-get
run 'if [ "$1" = -n ]; then shift; fi; exec "$@"'
[[ $status -eq 0 ]] || { echo "password-less sudo: exit status $status: $err"; exit 1; }
grep -q "apt-get install" "$work/log" || { echo "password-less sudo: apt-get install not run"; exit 1; }
