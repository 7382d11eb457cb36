#!/usr/bin/env bash
# The bash completion: each case is the words typed (the last one being completed) and the
# words offered, in a scratch directory of a few sources.
set -uo pipefail
# Usage: completion_test.sh COMPLETION [PROGRAM]: the completion as the build writes it, and the
# program, to check the completion against its --help.
source "$1"
program=${2:+$(realpath "$2")}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir src old
touch src/MAIN.CLA src/util.cla src/notes.txt Orders.Cla readme.txt

failures=0
# check "WORDS TYPED" "EXPECTED OFFERS": both space-separated, offers sorted.
check() {
  local -a words
  read -r -a words <<<"$1"
  [[ $1 == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  _quillet
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [[ $offered != "$2" ]]; then
    echo "FAIL: '$1' offered '$offered', expected '$2'"
    failures=$((failures + 1))
  fi
}

check "quillet " "diff extract grep list old report src tags"
check "quillet re" "report"
check "quillet --" "--help --version"
check "quillet report --" "-- --encoding= --format= --help --include-empty --jobs= --mask= --name= --output= --procedure= --recursive --repeats --version"
check "quillet list --f" "--format="
check "quillet list --format " "json text tsv"
check "quillet list " "Orders.Cla old src"
check "quillet report --encoding = a" "auto"
check "quillet report --f" "--format="
check "quillet report --format " "html text"
check "quillet report --format = " "html text"
check "quillet report --format = h" "html"
check "quillet report --format=h" "--format=html"
check "quillet report --encoding = u" "utf-8"
check "quillet report -o " "Orders.Cla old readme.txt src"
check "quillet report --output=r" "--output=readme.txt"
check "quillet report " "Orders.Cla old src"
check "quillet report src/" "src/MAIN.CLA src/util.cla"
check "quillet report -- -" ""
check "quillet diff --c" "--color="
check "quillet diff --color=a" "--color=always --color=auto"
check "quillet diff --format " "html json text"
check "quillet diff old " "Orders.Cla old src"
check "quillet grep --format " "json text"
check "quillet grep --proc" "--procedure="
check "quillet grep --color=n" "--color=never"
check "quillet grep -f " "Orders.Cla old readme.txt src"
check "quillet grep open " "Orders.Cla old src"
check "quillet list --na" "--name="
check "quillet extract --" "-- --discard-edits --dry-run --encoding= --force --help --jobs= --mask= --name= --no-repeats --output= --procedure= --recursive --repeats --version"
check "quillet extract -o " "old src"
check "quillet tags --format " "ctags etags"
check "quillet tags " "Orders.Cla old src"
check "quillet src " ""
check "quillet nosuchcommand -" ""

# With the program given: the options each command's --help lists are the ones completed.
if [[ -n $program ]]; then
  for command in quillet report list grep diff extract tags; do
    args=()
    [[ $command != quillet ]] && args=("$command")
    helped=$("$program" "${args[@]}" --help | grep -oE '^  (-[A-Za-z], |    )--[a-z-]+' |
      grep -oE -- '(^  -[A-Za-z]|--[a-z-]+)' | tr -d ' ' | sort | xargs)
    completed=$(printf '%s\n' ${_quillet_options[$command]} | sed 's/=$//' | grep -vx -- '--' |
      sort | xargs)
    if [[ $helped != "$completed" ]]; then
      echo "FAIL: $command --help lists '$helped', the completion offers '$completed'"
      failures=$((failures + 1))
    fi
  done
fi

if ((failures > 0)); then
  exit 1
fi
echo "completion ok"
