#!/usr/bin/env bash
# An install from the source and its uninstall: `cmake --install` of the build puts the
# programs, manuals, desktop entry, icon, software-centre entry and documents below a fresh
# prefix, and `cmake --build --target uninstall` leaves the prefix as empty as it found it,
# folders included. DESTDIR keeps the build's own install manifest away from /usr/local.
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
# The build's own manifest is kept aside and put back: the test must not leave it changed.
manifest=$build/install_manifest.txt
[[ -f $manifest ]] && cp "$manifest" "$work/manifest"
restore() { if [[ -f $work/manifest ]]; then cp "$work/manifest" "$manifest"; else rm -f "$manifest"; fi; }

DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; restore; fail "cmake --install"; }
for file in games/veldran games/veldran-keytest libexec/veldran/veldran-launcher \
  share/man/man6/veldran.6.gz share/man/man6/veldran-keytest.6.gz \
  share/applications/veldran.desktop share/icons/hicolor/scalable/apps/veldran.svg \
  share/metainfo/org.example.veldran.metainfo.xml share/doc/veldran/README.md \
  share/doc/veldran/changelog.gz share/doc/veldran/copyright \
  share/doc/veldran/docs/screens/question-1.svg; do
  [[ -e $work/root$prefix/$file ]] || { restore; fail "the install lacks $prefix/$file"; }
done
grep -qx "Exec=$prefix/libexec/veldran/veldran-launcher $prefix/games/veldran" \
  "$work/root$prefix/share/applications/veldran.desktop" ||
  { restore; fail "the desktop entry does not name the installed launcher and quiz"; }
# The folders others share stay (an empty games/ in a prefix is the system's own).
mkdir -p "$work/root$prefix/share/man/man1"
touch "$work/root$prefix/share/man/man1/other.1"

DESTDIR=$work/root cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log"; restore; fail "the uninstall target"; }
restore
left=$(cd "$work/root$prefix" && find . -mindepth 1 | sort)
wanted=$(printf '%s\n' ./games ./libexec ./share ./share/applications ./share/doc ./share/icons \
  ./share/icons/hicolor ./share/icons/hicolor/scalable ./share/icons/hicolor/scalable/apps \
  ./share/man ./share/man/man1 ./share/man/man1/other.1 ./share/man/man6 ./share/metainfo | sort)
[[ $left == "$wanted" ]] || fail "the uninstall left: $(comm -3 <(echo "$left") <(echo "$wanted") | tr '\n' ' ')"
echo "the install from the source goes as it came"
