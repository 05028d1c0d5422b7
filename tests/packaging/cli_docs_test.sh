#!/usr/bin/env bash
# Holds trellion-cli's manual page and bash completion against the program itself: the commands
# and options of its --help, the options each command takes (the program's own answer to an
# option it does not take), and the words an option takes (from the program's message for a word
# it does not take). Anything added to the program and not to the page or the completion fails
# here, named with where it is missing.
#
# Usage: cli_docs_test.sh PROGRAM MANPAGE COMPLETION [BASH_COMPLETION]
set -euo pipefail
program=$(readlink -f "$1") manpage=$2 completion=$3
bash_completion=${4:-/usr/share/bash-completion/bash_completion}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# differ THING A_NAME A_WORDS B_NAME B_WORDS: every word of each list must be in the other.
differ() {
  local thing=$1 a_name=$2 a=" "$(echo $3)" " b_name=$4 b=" "$(echo $5)" " word
  for word in $a; do
    [[ $b == *" $word "* ]] || fail "$thing $word is in $a_name but not in $b_name"
  done
  for word in $b; do
    [[ $a == *" $word "* ]] || fail "$thing $word is in $b_name but not in $a_name"
  done
}

help=$("$program" --help)
options=$(grep -oE '^  (-[A-Za-z], )?--[a-z0-9-]+' <<<"$help" | grep -oE -- '--[a-z0-9-]+')
commands=$(grep -oE '^(Usage:)? +trellion-cli [a-z]+' <<<"$help" | awk '{print $NF}')
if [[ -z $options || -z $commands ]]; then
  echo "FAIL: no options or no commands found in $program --help" >&2
  exit 1
fi

# The value an option's --help names: "--size <KB>" gives KB, a switch nothing.
placeholder() {
  grep -oE -- "^  (-[A-Za-z], )?$1 <[A-Z]+>" <<<"$help" | grep -oE '[A-Z]+>' | tr -d '>' || true
}

# The manual page: every option and command of --help, and no other.
page=$(sed 's/\\-/-/g' "$manpage")
differ option "$program --help" "$options" "$manpage" \
  "$(grep -oE -- '--[a-z0-9][a-z0-9-]*' <<<"$page" | sort -u)"
differ command "$program --help" "$commands" "the COMMANDS of $manpage" \
  "$(sed -n '/^\.SH COMMANDS/,/^\.SH [^C]/p' <<<"$page" | sed -n 's/^\.SS //p')"

# The completion, as bash runs it on Tab.
if [[ ! -f $bash_completion ]]; then
  echo "FAIL: no $bash_completion (install bash-completion)" >&2
  exit 1
fi
set +eu
source "$bash_completion"
source "$completion"
set -eu
function=$(complete -p trellion-cli | grep -oE -- '-F [^ ]+' | cut -d' ' -f2)
# completions WORD...: what Tab offers after "trellion-cli WORD...", the last word being typed.
completions() {
  (
    set +eu
    COMP_WORDS=(trellion-cli "$@")
    COMP_CWORD=$#
    COMP_LINE="trellion-cli $*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" trellion-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    [[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\n' "${COMPREPLY[@]}"
  )
}

differ command "$program --help" "$commands" "what the completion offers first" "$(completions '')"
[[ $(completions --he) == --help ]] || fail "the completion does not offer --help before a command"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs COMMAND with OPTION on a command line that ends in a usage error before anything runs,
# and keeps the program's message in `answer`: the program checks which options go with the
# command before any value.
probe() {
  local command=$1 option=$2 value=$3 status=0
  local args=("$command" "$option")
  [[ -z $(placeholder "$option") ]] || args+=("$value")
  if [[ $command == compare ]]; then args+=(a.csv b.csv); fi
  # A value out of range ends the command line; check draws nothing, so it has no --width.
  if [[ $command == check ]]; then args+=(--tolerance 101); else args+=(--width 0); fi
  answer=$(cd "$scratch" && timeout 20 "$program" "${args[@]}" 2>&1 >/dev/null) || status=$?
  ((status == 2)) || fail "trellion-cli ${args[*]} ended with $status, not at its command line"
}

declare -A taker  # a command that takes the option
for command in $commands; do
  taken=""
  for option in $options; do
    [[ $option == --help ]] && continue
    probe "$command" "$option" 1
    if [[ $answer != *"$option does not go with"* ]]; then
      taken+=" $option"
      taker[$option]=${taker[$option]:-$command}
    fi
  done
  offered=$(completions "$command" -- | grep -vx -- --help || true)
  differ option "what $command takes" "$taken" "what the completion offers after $command" \
    "$offered"
done

printf 'saved\n' >"$scratch/saved-run.csv"
for option in $options; do
  value=$(placeholder "$option")
  [[ -n $value ]] || continue
  command=${taker[$option]:-}
  [[ -n $command ]] || { fail "no command takes $option"; continue; }
  case $value in
    FILE)
      [[ $(cd "$scratch" && completions "$command" "$option" saved) == saved-run.csv ]] ||
        fail "the completion offers no file names after $option"
      ;;
    FORM | UNIT | LIST | WHICH)
      # '--kernels takes auto, ia32 or x86-64, not "?"'; "0 nop, 1 sub, ...": the names.
      probe "$command" "$option" '?'
      words=$(sed -n "s/.*$option takes \(.*\), not [\"']?[\"'].*/\1/p" <<<"$answer" |
        sed 's/ or /, /g' |
        tr ',' '\n' | awk 'NF {print $NF}')
      if [[ -z $words ]]; then
        fail "no words in trellion-cli's answer to $option '?': $answer"
        continue
      fi
      differ "$option word" "what trellion-cli takes" "$words" "what the completion offers" \
        "$(completions "$command" "$option" '')"
      if [[ $value == LIST ]]; then
        first=$(head -n 1 <<<"$words")
        differ "$option list item" "what trellion-cli takes" "$(sed "s/^/$first,/" <<<"$words")" \
          "what the completion offers after '$first,'" \
          "$(completions "$command" "$option" "$first,")"
      fi
      ;;
    KB | N | SECONDS | SIZE | W | H | P | TEXT | PERCENT | KEYS | HOSTS)
      offered=$(completions "$command" "$option" '')
      [[ -z $offered ]] || fail "the completion offers '$(echo $offered)' as the value of $option"
      ;;
    *) fail "$option takes $value, which this test and the completion do not know" ;;
  esac
done

if ((failures > 0)); then
  echo "$failures difference(s) between trellion-cli and its manual page or completion" >&2
  exit 1
fi
echo "manual page and completion agree with $program: $(echo $commands), $(echo $options)"
