# bash completion for rbhost: options, commands, and the values of --locale, --tz, --plugin,
# --defaults and --system-root; after eval, the methods the plug-in registered.
_rbhost() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local rbhost=${COMP_WORDS[0]}
  local options="--plugin --locale --tz --host-version --system-version --defaults --defaults-only
                 --system-root --json --show-nil --describe --trace --help --version"
  local commands="list eval report locales"
  COMPREPLY=()

  # --opt=value: complete the value, keeping the option in front.
  if [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
  fi
  local values=""
  case $prev in
    --locale) values=$("$rbhost" locales 2>/dev/null) ;;
    --tz)
      local tab=${TZDIR:-/usr/share/zoneinfo}/zone1970.tab
      values="UTC $( [[ -r $tab ]] && awk '!/^#/ {print $3}' "$tab")" ;;
    --plugin | --defaults)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --system-root)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --host-version | --system-version) return ;;
  esac
  if [[ -n $values ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    return
  fi

  local word command=""
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ " $commands " == *" $word "* ]] && { command=$word; break; }
  done
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [[ -z $command ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
  elif [[ $command == eval ]]; then
    local methods
    methods=$("$rbhost" list 2>/dev/null | awk '/^class / {c = $2 "."; next}
                                               {sub(/^ +/, ""); sub(/[ (].*/, ""); print c $0}')
    mapfile -t COMPREPLY < <(compgen -W "$methods" -- "$cur")
  fi
}
complete -F _rbhost rbhost
