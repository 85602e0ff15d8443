#!/usr/bin/env bash
# The command line of the program as built: --help and --version answer on standard output
# with status 0, the first of them wins, and every other argument leaves the quiz to run.
set -euo pipefail
program=$1
version=$2
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the program with no terminal to take and no input, so that the quiz, when it runs,
# shows its first question on standard output and ends at the end of the input.
run() {
  setsid -w "$program" "$@" </dev/null 2>&1
}

out=$(run --version) && status=0 || status=$?
[[ $status -eq 0 ]] || fail "--version ended with status $status"
[[ $out == "veldran $version" ]] || fail "--version printed '$out', not 'veldran $version'"

out=$(run --help) && status=0 || status=$?
[[ $status -eq 0 ]] || fail "--help ended with status $status"
for wanted in "Usage: veldran" "--version" 'Ctrl+\' "Ctrl+^ then n" "Ctrl+Print Screen" \
  "SIGINT" "LPDEST" "PRINTER=/dev/" "NO_COLOR" "COLORTERM" "TERM"; do
  grep -qF -- "$wanted" <<<"$out" || fail "--help does not mention '$wanted'"
done
grep -qF "Question 1:" <<<"$out" && fail "--help ran the quiz"

out=$(run --bogus --version --help) && status=0 || status=$?
[[ $status -eq 0 && $out == "veldran $version" ]] ||
  fail "an unknown argument and then --version gave status $status and '$out'"

out=$(run --help --version) && status=0 || status=$?
[[ $status -eq 0 ]] && grep -qF "Usage: veldran" <<<"$out" && ! grep -qF "veldran $version" <<<"$out" ||
  fail "--help before --version did not show the help alone"

for arguments in "--bogus" "-x extra words" "-- --help"; do
  # shellcheck disable=SC2086
  out=$(run $arguments) && status=0 || status=$?
  [[ $status -eq 0 ]] || fail "'$arguments' ended with status $status"
  grep -qF "Question 1:" <<<"$out" || fail "'$arguments' did not run the quiz"
  grep -qF "Usage:" <<<"$out" && fail "'$arguments' showed the help"
done

if [[ $failures -ne 0 ]]; then
  exit 1
fi
echo "the command line works"
