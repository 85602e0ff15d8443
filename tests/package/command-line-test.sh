#!/usr/bin/env bash
# The command line of the program as built: -h/--help and -V/--version answer on standard
# output with status 0 and the first option decides; any other argument is a mistake, told on
# standard error with status 2 before anything is drawn; a text that cannot be written is
# reported and ends with status 1.
#
# Usage: command-line-test.sh QUIZ VERSION KEY-TESTER; the key tester takes the same options.
set -euo pipefail
program=$1
version=$2
key_tester=$3
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the program with no terminal to take and no input, so that the quiz, when it runs,
# shows its first question on standard output and ends at the end of the input. Leaves
# standard output in $out, standard error in $err and the exit status in $status.
run() {
  setsid -w "$program" "$@" </dev/null >"$work/out" 2>"$work/err" && status=0 || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

version_text="veldran $version
Copyright (c) 2026 The veldran developers
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law."

# What answers with the version, and what with the help: the first option decides, wherever
# it stands before "--", and a long option may be cut to any start of its name.
for arguments in "--version" "-V" "--vers" "-Vh" "--version --help" "x --version" \
  "--version --bogus"; do
  # shellcheck disable=SC2086
  run $arguments
  [[ $status -eq 0 && $out == "$version_text" && -z $err ]] ||
    fail "'$arguments' gave status $status, '$out' and '$err', not the version"
done
for arguments in "--help" "-h" "--he" "-hV" "--help --version" "extra -h" "--help -- x"; do
  # shellcheck disable=SC2086
  run $arguments
  [[ $status -eq 0 && -z $err && $out == "Usage: veldran [OPTION]..."$'\n'* ]] ||
    fail "'$arguments' gave status $status and '$err', not the help"
  grep -qF "Question 1:" <<<"$out" && fail "'$arguments' ran the quiz"
done

run --help
for wanted in "-h, --help" "-V, --version" "To leave early, press Ctrl+\\" "Ctrl+^ then n" \
  "Ctrl+Print Screen" "SIGINT" "LPDEST" "PRINTER=/dev/" "must exist already" "NO_COLOR" \
  "COLORTERM" "TERM" "status 2" "Report problems to <"; do
  grep -qF -- "$wanted" <<<"$out" || fail "--help does not mention '$wanted'"
done
grep -qF "ignored" <<<"$out" && fail "--help still says that arguments are ignored"

# Every other argument is a mistake: one line saying what, one line saying where to look.
while IFS='|' read -r arguments complaint; do
  # shellcheck disable=SC2086
  run $arguments
  wanted="veldran: $complaint
Try 'veldran --help' for more information."
  [[ $status -eq 2 ]] || fail "'$arguments' ended with status $status, not 2"
  [[ $err == "$wanted" ]] || fail "'$arguments' told '$err', not '$wanted'"
  [[ -z $out ]] || fail "'$arguments' wrote '$out' on standard output"
done <<'CASES'
--bogus|unrecognized option '--bogus'
--bogus --help|unrecognized option '--bogus'
--help=yes|option '--help' doesn't allow an argument
--v=1|option '--version' doesn't allow an argument
-x|invalid option -- 'x'
-xh|invalid option -- 'x'
x|unexpected argument 'x'
x y|unexpected argument 'x'
-|unexpected argument '-'
-- --help|unexpected argument '--help'
CASES

run --
[[ $status -eq 0 ]] && grep -qF "Question 1:" <<<"$out" ||
  fail "'--' alone did not run the quiz (status $status)"

# On a terminal, a mistake is told before the terminal is touched: no escape sequence at all.
if command -v script >/dev/null; then
  script -qec "$program --bogus" /dev/null >"$work/pty" 2>&1 </dev/null && status=0 || status=$?
  [[ $status -eq 2 ]] || fail "--bogus on a terminal ended with status $status"
  grep -qF "unrecognized option '--bogus'" "$work/pty" || fail "--bogus on a terminal: $(cat -v "$work/pty")"
  grep -q $'\e' "$work/pty" && fail "--bogus on a terminal drew: $(cat -v "$work/pty")"
fi

# Texts that cannot be written: a full disk and a closed output are failures, told once.
for option in --help --version; do
  setsid -w "$program" "$option" >/dev/full 2>"$work/err" && status=0 || status=$?
  [[ $status -eq 1 && $(cat "$work/err") == "veldran: write error: No space left on device" ]] ||
    fail "$option into /dev/full gave status $status and '$(cat "$work/err")'"
  setsid -w "$program" "$option" >&- 2>"$work/err" && status=0 || status=$?
  [[ $status -eq 1 && $(cat "$work/err") == "veldran: write error: Bad file descriptor" ]] ||
    fail "$option with standard output closed gave status $status and '$(cat "$work/err")'"
done

# A reader that went away is no failure: with SIGPIPE ignored the write fails with EPIPE, and
# the program ends quietly with status 0. The FIFO's only reader is closed before the program
# starts, so the write cannot reach anyone.
mkfifo "$work/fifo"
exec 3<>"$work/fifo" 4>"$work/fifo"
exec 3<&-
(trap '' PIPE && exec "$program" --help >&4 2>"$work/err") && status=0 || status=$?
exec 4>&-
[[ $status -eq 0 && ! -s $work/err ]] ||
  fail "--help to a reader that went away gave status $status and '$(cat "$work/err")'"

# The key tester: the same options, under its own name.
program=$key_tester
run --version
[[ $status -eq 0 && $out == "veldran-keytest (veldran) $version"$'\n'"${version_text#*$'\n'}" ]] ||
  fail "the key tester's --version gave status $status and '$out'"
run -h
[[ $status -eq 0 && $out == "Usage: veldran-keytest [OPTION]..."$'\n'* && $out == *"Press q twice"* ]] ||
  fail "the key tester's -h gave status $status and '$out'"
for arguments in "--bogus|unrecognized option '--bogus'" "x|unexpected argument 'x'"; do
  run "${arguments%%|*}"
  [[ $status -eq 2 && $err == "veldran-keytest: ${arguments#*|}"$'\n'"Try 'veldran-keytest --help' for more information." ]] ||
    fail "the key tester's '${arguments%%|*}' gave status $status and '$err'"
done
setsid -w "$program" --help >/dev/full 2>"$work/err" && status=0 || status=$?
[[ $status -eq 1 && $(cat "$work/err") == "veldran-keytest: write error: No space left on device" ]] ||
  fail "the key tester's --help into /dev/full gave status $status and '$(cat "$work/err")'"

if [[ $failures -ne 0 ]]; then
  exit 1
fi
echo "the command line works"
