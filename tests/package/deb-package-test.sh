#!/usr/bin/env bash
# The Debian package from end to end: configures a release build of the source in a fresh
# folder, builds the package with `cpack -G DEB`, installs it on this machine with dpkg,
# plays the installed program from a file of answers, checks what dpkg knows about it, and
# removes it again. Whatever fails, the package does not stay installed.
#
# Installing needs root; for anyone else the test is skipped (status 77).
set -euo pipefail
source_dir=$1
version=$2
compiler=${3:-g++}
skipped=77

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: installing the package needs root; run the tests as root to test it"
  exit $skipped
fi
for tool in cmake cpack ninja dpkg dpkg-deb dpkg-shlibdeps file setsid flock; do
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

step "configure a release build" cmake -S "$source_dir" -B "$work/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
  -DVELDRAN_BUILD_TESTS=OFF -DVELDRAN_BUILD_BENCH=OFF
step "build it" cmake --build "$work/build"
step "make the package" cpack -G DEB -B "$work/package" --config "$work/build/CPackConfig.cmake"

architecture=$(dpkg --print-architecture)
package=$work/package/veldran_${version}_${architecture}.deb
[[ -f $package ]] || fail "no veldran_${version}_${architecture}.deb; cpack made: $(ls "$work/package")"

echo "== what the package holds"
contents=$(dpkg-deb --contents "$package")
for file in ./usr/bin/veldran ./usr/share/man/man6/veldran.6 \
  ./usr/share/applications/veldran.desktop ./usr/share/doc/veldran/README.md; do
  grep -qE " $file\$" <<<"$contents" || fail "the package lacks $file"
done
for tool in veldran-keytest veldran-screenshot; do
  grep -qF "$tool" <<<"$contents" && fail "the package holds the developers' $tool"
done
[[ $(dpkg-deb --field "$package" Section) == games ]] || fail "the section is not games"
[[ $(dpkg-deb --field "$package" Version) == "$version" ]] || fail "the version is not $version"
[[ -n $(dpkg-deb --field "$package" Maintainer) ]] || fail "the package names no maintainer"

step "install it" dpkg -i "$package"
installed=true

echo "== what dpkg knows"
status=$(dpkg-query -W -f='${Status}' veldran)
[[ $status == "install ok installed" ]] || fail "dpkg says '$status'"
depends=$(dpkg-query -W -f='${Depends}' veldran)
echo "Depends: $depends"
for library in libc6 libstdc++6 libtinfo6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library"
done
[[ -x /usr/bin/veldran ]] || fail "/usr/bin/veldran is not there"
[[ $(/usr/bin/veldran --version | head -n 1) == "veldran $version" ]] || fail "the installed --version"

echo "== play the installed program from a file of answers"
# The answers that score 13 points, then a key for the score page. setsid: no terminal to
# take, whoever runs the test.
printf 'cbcabcabaccabx' >"$work/answers"
setsid -w /usr/bin/veldran <"$work/answers" >"$work/output" 2>"$work/errors" && played=0 ||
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
for file in /usr/bin/veldran /usr/share/man/man6/veldran.6 \
  /usr/share/applications/veldran.desktop /usr/share/doc/veldran/README.md; do
  [[ ! -e $file ]] || fail "$file is still there"
done
echo "the package builds, installs, plays and goes"
