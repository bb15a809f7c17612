# bash completion for rbhost: options, commands, and the value of every option that takes one,
# as --opt VALUE or --opt=VALUE; after eval, the methods the plug-in registered.
_rbhost() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}
  local rbhost=${COMP_WORDS[0]}
  local options="--plugin --locale --tz --host-version --system-version --defaults --defaults-only
                 --system-root --json --show-nil --raw --describe --color --trace --help --version"
  local commands="list eval report locales"
  COMPREPLY=()

  # --opt=value. bash splits the word at "=" (it is in COMP_WORDBREAKS), so the words are
  # "--opt" "=" "value", or "--opt" "=" while nothing follows the "="; a reply then replaces the
  # value alone. Without that split the word is whole and a reply keeps "--opt=" in front.
  local keep=""
  if [[ $cur == = && $prev == --* ]]; then
    cur=""
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD-2]} == --* ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    keep=$prev=
    cur=${cur#*=}
  elif [[ $prev == --color ]]; then
    prev=""  # its value is optional and comes only after "="
  fi
  local values="" kind=""
  case $prev in
    --locale) values=$("$rbhost" locales 2>/dev/null) ;;
    --tz)
      local tab=${TZDIR:-/usr/share/zoneinfo}/zone1970.tab
      values="UTC $( [[ -r $tab ]] && awk '!/^#/ {print $3}' "$tab")" ;;
    --color) values="auto always never" ;;
    --host-version) values="5.5 5.4" ;;
    --system-version) values="1058 1039 1000 0FFF" ;;
    --plugin | --defaults) kind=-f ;;
    --system-root) kind=-d ;;
  esac
  if [[ -n $kind ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen "$kind" -- "$cur")
  elif [[ -n $values ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
  fi
  if [[ -n $kind || -n $values ]]; then
    if [[ -n $keep ]] && ((${#COMPREPLY[@]})); then COMPREPLY=("${COMPREPLY[@]/#/$keep}"); fi
    return 0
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
