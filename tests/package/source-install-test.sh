#!/usr/bin/env bash
# An install from the source and its uninstall: `cmake --install` of the build puts the
# programs, manuals, desktop entry, icon, software-centre entry and documents below a fresh
# prefix, and `cmake --build --target uninstall` takes away what it put there, the folders it
# created included, and only that: the folders that were there before stay, and so does a
# folder of the install's that holds another file by then, until a later uninstall finds it
# empty. DESTDIR keeps the install away from /usr/local.
#
# Usage: source-install-test.sh BUILD-FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

prefix=/opt/veldran-test
# The build's own records of an install are kept aside and put back: the test must not leave
# them changed.
records=(install_manifest.txt install_folders.txt)
for record in "${records[@]}"; do
  [[ -f $build/$record ]] && cp "$build/$record" "$work/$record"
done
restore() {
  for record in "${records[@]}"; do
    if [[ -f $work/$record ]]; then cp "$work/$record" "$build/$record"; else rm -f "$build/$record"; fi
  done
}
uninstall() {
  DESTDIR=$work/root cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; restore; fail "the uninstall target"; }
}
# What was there before: an empty games/ (the system's own) and another program's entry.
mkdir -p "$work/root$prefix/games" "$work/root$prefix/share/applications"
touch "$work/root$prefix/share/applications/other.desktop"
rm -f "$build/install_folders.txt"

DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; restore; fail "cmake --install"; }
for file in games/veldran games/veldran-keytest libexec/veldran/veldran-launcher \
  share/man/man6/veldran.6.gz share/man/man6/veldran-keytest.6.gz \
  share/applications/veldran.desktop share/icons/hicolor/scalable/apps/veldran.svg \
  share/metainfo/org.example.veldran.metainfo.xml share/doc/veldran/README.md \
  share/doc/veldran/changelog.gz share/doc/veldran/LICENSE \
  share/doc/veldran/docs/screens/question-1.svg; do
  [[ -e $work/root$prefix/$file ]] || { restore; fail "the install lacks $prefix/$file"; }
done
# The licence goes with the programs, and so does the terminfo library's where it is linked in;
# Debian's copyright file is the Debian package's alone.
docs=$work/root$prefix/share/doc/veldran
cmp -s "$docs/LICENSE" "$(dirname "$0")/../../LICENSE" || { restore; fail "the installed LICENSE is not the source's"; }
[[ ! -e $docs/copyright ]] || { restore; fail "the install holds Debian's copyright file"; }
if grep -qx 'VELDRAN_STATIC_TERMINFO:BOOL=ON' "$build/CMakeCache.txt"; then
  grep -q 'Permission is hereby granted' "$docs/terminfo-LICENSE.txt" ||
    { restore; fail "the terminfo library linked in comes without its licence"; }
else
  [[ ! -e $docs/terminfo-LICENSE.txt ]] || { restore; fail "the shared terminfo library's licence is installed"; }
fi
grep -qx "Exec=$prefix/libexec/veldran/veldran-launcher $prefix/games/veldran" \
  "$work/root$prefix/share/applications/veldran.desktop" ||
  { restore; fail "the desktop entry does not name the installed launcher and quiz"; }
# A second install creates nothing more, and forgets nothing the first created.
DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; restore; fail "cmake --install, again"; }
# Another program's manual, put in a folder the install created.
touch "$work/root$prefix/share/man/man6/other.6"

# left WANTED...: what is below the root now is exactly WANTED.
left() {
  local left wanted
  left=$(cd "$work/root" && find . -mindepth 1 | sort)
  wanted=$(printf '%s\n' "$@" | sort)
  [[ $left == "$wanted" ]] ||
    { restore; fail "the uninstall left: $(comm -3 <(echo "$left") <(echo "$wanted") | tr '\n' ' ')"; }
}
uninstall
left ./opt ./opt/veldran-test ./opt/veldran-test/games ./opt/veldran-test/share \
  ./opt/veldran-test/share/applications ./opt/veldran-test/share/applications/other.desktop \
  ./opt/veldran-test/share/man ./opt/veldran-test/share/man/man6 \
  ./opt/veldran-test/share/man/man6/other.6
# Once the other manual is gone, the folders the install created go too.
rm "$work/root$prefix/share/man/man6/other.6"
uninstall
left ./opt ./opt/veldran-test ./opt/veldran-test/games ./opt/veldran-test/share \
  ./opt/veldran-test/share/applications ./opt/veldran-test/share/applications/other.desktop
restore
echo "the install from the source goes as it came, and takes only the folders it made"
