#!/usr/bin/env bash
# The bash completion of vlauth, called as bash calls it: each case sets COMP_WORDS,
# COMP_CWORD, COMP_LINE and COMP_POINT for a command line typed up to the cursor, calls
# the completion function and compares COMPREPLY (sorted) with what is expected. The
# cases run in a shell without bash-completion, then again with it when it is installed.
#
#   tests/tool/completion_test.sh COMPLETION_SCRIPT [VLAUTH]
#
# With the path of the vlauth binary, it also checks that the completion offers exactly
# the commands of 'vlauth --help' and, for each, the options of 'vlauth COMMAND --help'.
# Exit status 0 when every check passes, 1 on a failure, 2 on a usage error.
set -u

if (($# < 1 || $# > 2)) || [[ ! -r $1 ]]; then
  echo "usage: $0 COMPLETION_SCRIPT [VLAUTH]" >&2
  exit 2
fi
script=$1
tool=${2:-}
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
[[ -z $tool || $tool == */* ]] || tool=./$tool
bash_completion=${BASH_COMPLETION_MAIN:-/usr/share/bash-completion/bash_completion}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

bash -n "$script" || { echo "FAIL: $script is not valid bash" >&2; exit 1; }

# A scratch directory with a file and a folder, for the completion of --password-file.
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/pw.txt"
mkdir "$scratch/keys"

# Prints the sorted completions of LINE, the command line up to the cursor, in a fresh
# shell that sources the script (after bash-completion when MODE is "bash-completion").
# Words are split as bash splits them by default: at white space, with "=" a word of its
# own; a line that ends in a space completes an empty word.
complete_line() {
  local mode=$1 line=$2
  (
    cd "$scratch" || exit 2
    unset -f _init_completion _filedir 2>/dev/null
    if [[ $mode == bash-completion ]]; then
      # shellcheck disable=SC1090
      source "$bash_completion" >/dev/null 2>&1 || exit 2
    fi
    # shellcheck disable=SC1090
    source "$script" || exit 2
    [[ $(complete -p vlauth 2>/dev/null) == "complete -F _vlauth vlauth" ]] || {
      echo "<not registered with complete -F _vlauth vlauth>"
      exit 0
    }
    COMP_WORDS=()
    local rest=$line
    while [[ $rest =~ ^[[:space:]]*(=|[^[:space:]=]+) ]]; do
      COMP_WORDS+=("${BASH_REMATCH[1]}")
      rest=${rest:${#BASH_REMATCH[0]}}
    done
    [[ $line =~ [[:space:]]$ ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _vlauth vlauth "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
  )
}

# The command line typed so far | the completions expected, in any order.
cases=(
  'vlauth |claims cookie extract guid help inspect login-request login-url policy sample-token selftest version'
  'vlauth in|inspect'
  'vlauth login|login-request login-url'
  'vlauth s|sample-token selftest'
  'vlauth -|--help --version'
  'vlauth nosuch -|'
  'vlauth help |claims cookie extract guid inspect login-request login-url policy sample-token selftest version'
  'vlauth help po|policy'
  'vlauth help policy -|'
  'vlauth --help -|'
  'vlauth inspect -|--dist --help --music --now'
  'vlauth claims --|--help --now --pretty'
  'vlauth policy --|--dist --help --music --now --pretty'
  'vlauth policy --now 2024-06-01 --p|--pretty'
  'vlauth policy --now=2024-06-01 --m|--music'
  'vlauth extract -|--help'
  'vlauth cookie --|--help'
  'vlauth login-request --|--auth --help --password-file --pretty'
  'vlauth login-request --auth=x --p|--password-file --pretty'
  'vlauth login-url --|--auth --help --redirect'
  'vlauth guid -|--help'
  'vlauth selftest -|--help'
  'vlauth version -|--help'
  'vlauth sample-token -|--help'
  'vlauth policy |'
  'vlauth policy tok|'
  'vlauth policy -- -|'
  'vlauth claims --now |'
  'vlauth claims --now -|'
  'vlauth login-url --auth |'
  'vlauth login-url --redirect |'
  'vlauth login-request --password-file p|pw.txt'
  'vlauth login-request --password-file=p|pw.txt'
  'vlauth login-request --password-file=|keys pw.txt'
  'vlauth login-request --password-file k|keys'
  'vlauth claims --pretty=|'
)

modes=(plain)
if [[ -r $bash_completion ]]; then
  modes+=(bash-completion)
else
  echo "note: $bash_completion not found; checked without bash-completion only" >&2
fi

for mode in "${modes[@]}"; do
  for case in "${cases[@]}"; do
    line=${case%%|*}
    expected=$(tr ' ' '\n' <<<"${case#*|}" | sed '/^$/d' | LC_ALL=C sort)
    actual=$(complete_line "$mode" "$line")
    [[ $actual == "$expected" ]] ||
      fail "[$mode] '$line': expected {${expected//$'\n'/ }}, got {${actual//$'\n'/ }}"
  done
done

# The completion and the tool agree on the commands and on each command's options.
if [[ -n $tool ]]; then
  help=$("$tool" --help) || fail "'vlauth --help' failed"
  tool_commands=$(sed -n '/^Commands:/,/^$/s/^  \([^ ]\{1,\}\) .*/\1/p' <<<"$help" | LC_ALL=C sort)
  [[ -n $tool_commands ]] || fail "no commands found in 'vlauth --help'"
  offered=$(complete_line plain 'vlauth ' | grep -vx help)
  [[ $offered == "$tool_commands" ]] ||
    fail "commands: the tool has {${tool_commands//$'\n'/ }}, the completion offers {${offered//$'\n'/ }}"
  for command in $tool_commands; do
    help=$("$tool" "$command" --help) || fail "'vlauth $command --help' failed"
    tool_options=$(sed -n '/^Options:/,$s/^  \(--[^ ]*\).*/\1/p' <<<"$help" | LC_ALL=C sort)
    offered=$(complete_line plain "vlauth $command -")
    [[ $offered == "$tool_options" ]] ||
      fail "$command: the tool has {${tool_options//$'\n'/ }}, the completion offers {${offered//$'\n'/ }}"
  done
fi

if ((failures > 0)); then
  echo "$failures completion check(s) failed" >&2
  exit 1
fi
echo "completion checks passed (${modes[*]}${tool:+, in sync with $tool})"
