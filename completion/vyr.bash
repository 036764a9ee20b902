# bash completion for vyr: its subcommands, their options, and subcommand names after `vyr help`.
_vyr() {
  local cur prev words cword
  COMPREPLY=()
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local subcommands='hook-idle status version-remind help'

  # The subcommand is the first word after vyr's own options.
  local i subcommand=
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -*) ;;
      *)
        subcommand=${words[i]}
        break
        ;;
    esac
  done

  # --help and --version end the command line: nothing follows them.
  local word
  for word in "${words[@]:1:cword-1}"; do
    case $word in --help | -h | --version) return ;; esac
  done

  case $subcommand in
    '') mapfile -t COMPREPLY < <(compgen -W "$subcommands --help --version" -- "$cur") ;;
    status)
      # An ID is the host's to know: nothing to offer after --session.
      [[ $prev == --session ]] && return
      # Each option once.
      local options=
      for word in --session --json --help; do
        [[ " ${words[*]:1:cword-1} " == *" $word "* ]] || options+=" $word"
      done
      mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
      ;;
    version-remind) mapfile -t COMPREPLY < <(compgen -W '--help' -- "$cur") ;;
    help) ((i + 1 == cword)) && mapfile -t COMPREPLY < <(compgen -W "$subcommands" -- "$cur") ;;
  esac
}
complete -F _vyr vyr
