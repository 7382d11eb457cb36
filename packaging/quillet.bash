# bash completion for quillet(1)
#
# Each command has one line in each table below: its options, the words its options take, and
# what its other words are. A new command is added by adding its lines, nothing else.
# Names are declared global (-g) because bash-completion sources this file inside a function.

declare -ga _quillet_commands=(report list diff)

# The options of `quillet` itself (the first word) and of each command. An option written with
# a trailing "=" takes a value in the same word or the next.
declare -gA _quillet_options=(
  [quillet]="-h --help --version"
  [report]="--include-empty --repeats --format= --encoding= -o --output= -r --recursive --mask= -j --jobs= -h --help --version --"
  [list]="--format= --repeats -o --output= -r --recursive --mask= -j --jobs= -h --help --version --"
  [diff]="--format= --all -U --unified= --color= --repeats -o --output= -r --recursive --mask= -j --jobs= -h --help --version --"
)

# The value of an option: a list of words, or @file for any file name.
declare -gA _quillet_option_values=(
  [report --format]="text html"
  [report --encoding]="auto cp437 utf-8"
  [report -o]="@file"
  [report --output]="@file"
  [list --format]="text tsv json"
  [list -o]="@file"
  [list --output]="@file"
  [diff --format]="text html json"
  [diff --color]="auto always never"
  [diff -o]="@file"
  [diff --output]="@file"
)

# The words that are not options: @sources are directories and *.cla files (any case),
# @directory a directory.
declare -gA _quillet_arguments=(
  [quillet]="@directory"
  [report]="@sources"
  [list]="@sources"
  [diff]="@sources"
)

# Adds to COMPREPLY the words of KIND (a word list, @file, @sources or @directory) that start
# with CURRENT.
_quillet_add_words() {
  local kind=$1 current=$2 word
  local IFS=$'\n'
  case $kind in
    @file | @sources | @directory)
      compopt -o filenames 2>/dev/null
      if [[ $kind == @file ]]; then
        COMPREPLY+=($(compgen -f -- "$current"))
        return 0
      fi
      COMPREPLY+=($(compgen -d -- "$current"))
      if [[ $kind == @sources ]]; then
        for word in $(compgen -f -- "$current"); do
          [[ ! -d $word && ${word,,} == *.cla ]] && COMPREPLY+=("$word")
        done
      fi
      ;;
    *)
      IFS=$' \n'
      COMPREPLY+=($(compgen -W "$kind" -- "$current"))
      ;;
  esac
}

_quillet() {
  COMPREPLY=()
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  local command=quillet
  if ((COMP_CWORD > 1)); then
    command=${COMP_WORDS[1]}
    [[ -n ${_quillet_options[$command]+set} ]] || return 0
  fi

  # The value of an option, typed as "--option=value" or "--option value". bash splits
  # "--option=value" into "--option", "=", "value".
  local option="" prefix=""
  if [[ $current == = ]]; then
    option=$previous
    current=""
  elif [[ $previous == = ]] && ((COMP_CWORD > 2)); then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $current == --*=* ]]; then
    # "=" is not a word break here, so each value keeps the option in front of it.
    option=${current%%=*}
    prefix=$option=
    current=${current#*=}
  elif [[ -n ${_quillet_option_values[$command $previous]+set} ]]; then
    option=$previous
  fi
  if [[ -n $option ]]; then
    [[ -n ${_quillet_option_values[$command $option]+set} ]] &&
      _quillet_add_words "${_quillet_option_values[$command $option]}" "$current"
    [[ -n $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    return 0
  fi

  local i after_options=false
  for ((i = 2; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && after_options=true
  done
  if [[ $command == quillet ]]; then
    _quillet_add_words "${_quillet_commands[*]}" "$current"
  fi
  if [[ $current == -* && $after_options == false ]]; then
    _quillet_add_words "${_quillet_options[$command]}" "$current"
    # "--format=" waits for its value in the same word.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
  fi
  _quillet_add_words "${_quillet_arguments[$command]}" "$current"
}

complete -F _quillet quillet
