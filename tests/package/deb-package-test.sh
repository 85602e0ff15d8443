#!/usr/bin/env bash
# The Debian package from end to end: builds it in a fresh folder with scripts/package.sh,
# checks it with lintian, installs it on this machine with dpkg, checks what dpkg knows about
# it and that the desktop entry and the README point at installed files, plays the installed
# program from a file of answers, and removes it again. Whatever fails, the package does not
# stay installed.
#
# Installing needs root; for anyone else the test is skipped (status 77).
set -euo pipefail
source_dir=$1
version=$2
compiler=${3:-g++}
skipped=77
# What the package installs.
installed_files=(/usr/games/veldran /usr/games/veldran-keytest
  /usr/libexec/veldran/veldran-launcher
  /usr/share/man/man6/veldran.6.gz /usr/share/man/man6/veldran-keytest.6.gz
  /usr/share/applications/veldran.desktop /usr/share/icons/hicolor/scalable/apps/veldran.svg
  /usr/share/doc/veldran/README.md /usr/share/doc/veldran/copyright
  /usr/share/doc/veldran/changelog.gz)

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: installing the package needs root; run the tests as root to test it"
  exit $skipped
fi
for tool in cmake cpack ninja dpkg dpkg-deb dpkg-shlibdeps dpkg-buildflags file lintian setsid flock; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (bash scripts/test.sh installs what the tests need)"
    exit 1
  fi
done

# One run at a time installs: two test runs on one machine would fight over dpkg.
exec 9>/tmp/veldran-package-test.lock
flock 9

if dpkg-query -W -f='${Status}' veldran 2>/dev/null | grep -q "ok installed"; then
  echo "SKIPPED: a veldran package is installed on this machine already; the test leaves it be"
  exit $skipped
fi

work=$(mktemp -d /tmp/veldran-package.XXXXXX)
installed=false
cleanup() {
  local status=$?
  if $installed; then
    dpkg -r veldran >/dev/null 2>&1 || echo "could not remove the package: dpkg -r veldran"
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Runs a step with its output in a log, shown only when it fails.
step() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@" >"$work/step.log" 2>&1; then
    cat "$work/step.log"
    fail "$name"
  fi
}

step "build the package with Debian's build flags" bash "$source_dir/scripts/package.sh" "$work/package" "$compiler"

architecture=$(dpkg --print-architecture)
package=$work/package/veldran_${version}_${architecture}.deb
[[ -f $package ]] || fail "no veldran_${version}_${architecture}.deb; the build made: $(ls "$work/package")"

echo "== what the package holds"
contents=$(dpkg-deb --contents "$package")
for file in "${installed_files[@]}"; do
  grep -qE " \.$file\$" <<<"$contents" || fail "the package lacks $file"
done
grep -qF "veldran-screenshot" <<<"$contents" && fail "the package holds the developers' veldran-screenshot"
grep -qE " \./usr/bin/" <<<"$contents" && fail "the package puts a program in /usr/bin, not /usr/games"
[[ $(dpkg-deb --field "$package" Section) == games ]] || fail "the section is not games"
[[ $(dpkg-deb --field "$package" Version) == "$version" ]] || fail "the version is not $version"
[[ -n $(dpkg-deb --field "$package" Maintainer) ]] || fail "the package names no maintainer"

# Debian's own check of a package: no error or warning, and not even an informational or
# pedantic tag (no overrides either). Its whole output is shown.
echo "== lintian"
lintian_output=$(lintian --fail-on error,warning --display-info --pedantic --display-experimental \
  --show-overrides "$package" 2>&1) && linted=0 || linted=$?
echo "lintian $(lintian --version | sed 's/^Lintian v//'): ${lintian_output:-(no output)}"
[[ $linted -eq 0 ]] || fail "lintian ended with status $linted"
grep -qE '^[EWIPXO]: ' <<<"$lintian_output" && fail "lintian gives tags"

step "install it" dpkg -i "$package"
installed=true

echo "== what dpkg knows"
status=$(dpkg-query -W -f='${Status}' veldran)
[[ $status == "install ok installed" ]] || fail "dpkg says '$status'"
depends=$(dpkg-query -W -f='${Depends}' veldran)
echo "Depends: $depends"
for library in libc6 libtinfo6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library"
done
# The C++ runtime is linked into the programs.
for library in libstdc++6 libgcc-s1; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] &&
    fail "Depends names $library"
done
for file in "${installed_files[@]}"; do
  [[ -e $file ]] || fail "$file is not there"
done
[[ $(/usr/games/veldran --version | head -n 1) == "veldran $version" ]] || fail "the installed --version"
[[ $(/usr/games/veldran-keytest --version | head -n 1) == "veldran-keytest (veldran) $version" ]] ||
  fail "the installed key tester's --version"
! command -v man >/dev/null || man -w 6 veldran-keytest >/dev/null 2>&1 || fail "man does not find veldran-keytest(6)"

echo "== the desktop entry and the README point at what is installed"
entry=/usr/share/applications/veldran.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ $exec_line == "/usr/libexec/veldran/veldran-launcher /usr/games/veldran" ]] ||
  fail "the desktop entry runs '$exec_line'"
[[ $(sed -n 's/^TryExec=//p' "$entry") == /usr/games/veldran ]] || fail "the desktop entry's TryExec"
[[ $(sed -n 's/^Icon=//p' "$entry") == veldran ]] || fail "the desktop entry's icon"
desktop-file-validate "$entry" || fail "desktop-file-validate finds fault with $entry"
readme=/usr/share/doc/veldran/README.md
# Every picture of the README is installed beside it; its other links are to the developers'
# notes in the source tree, and find them there.
grep -qE '!\[[^]]*\]\([^)]+\)' "$readme" || fail "the installed README shows no pictures"
pictures=$(grep -oE '!\[[^]]*\]\([^)]+\)' "$readme" | sed -E 's/^.*\]\((.*)\)$/\1/')
for link in $pictures; do
  [[ -f /usr/share/doc/veldran/$link ]] || fail "the installed README's picture $link finds nothing"
done
links=$(grep -oE '\]\([^)]+\)' "$readme" | sed -E 's/^\]\((.*)\)$/\1/' | grep -vE '^(https?:|mailto:|#)' || true)
for link in $links; do
  [[ -f /usr/share/doc/veldran/$link || -f $source_dir/${link%%#*} ]] ||
    fail "the installed README's link to $link finds nothing"
done

echo "== play the installed program from a file of answers"
# The answers that score 13 points, then a key for the score page. setsid: no terminal to
# take, whoever runs the test.
printf 'cbcabcabaccabx' >"$work/answers"
setsid -w /usr/games/veldran <"$work/answers" >"$work/output" 2>"$work/errors" && played=0 ||
  played=$?
[[ $played -eq 0 ]] || fail "the program ended with status $played"
[[ ! -s $work/errors ]] || fail "the program wrote to standard error: $(cat "$work/errors")"
for wanted in "Question 1:" "Question 13:" "Your score: 13 " \
  "You are a real guy and your guy-percentage is: 100 " "Thanx for using this software!"; do
  grep -qF -- "$wanted" "$work/output" || fail "the output lacks '$wanted'"
done
lines=$(wc -l <"$work/output")
crlf_lines=$(grep -c $'\r$' "$work/output" || true)
[[ $lines -gt 0 && $lines -eq $crlf_lines ]] || fail "not every line ends in CR LF"

step "remove it" dpkg -r veldran
installed=false
status=$(dpkg-query -W -f='${Status}' veldran 2>/dev/null || true)
[[ $status != *" installed" ]] || fail "dpkg still says '$status'"
for file in "${installed_files[@]}"; do
  [[ ! -e $file ]] || fail "$file is still there"
done
echo "the package builds, passes lintian, installs, plays and goes"
