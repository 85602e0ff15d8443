#!/usr/bin/env bash
# What the build needs is written once, in debian/control's Build-Depends: the set-up scripts'
# package lists name none of it again, and a user whose machine lacks some of it is told what
# dpkg-checkbuilddeps finds missing and the one command that installs it, and nothing is
# installed. Run as root, the user's part runs as a user without an account (nobody's processes
# are the process-limit test's to count).
#
# Usage: build-dependencies-test.sh SOURCE-DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
command -v dpkg-checkbuilddeps >/dev/null ||
  fail "dpkg-checkbuilddeps is missing (bash scripts/test.sh installs what the tests need)"

echo "== the package lists name nothing that debian/control's Build-Depends names"
# The field's package names, without versions, architectures and build profiles.
build_depends=$(sed -n '/^Build-Depends:/,/^[^ ]/{/^Build-Depends:/s/^[^:]*://;/^[^ ]/!p}' \
  "$source_dir/debian/control" | tr ',|' '\n\n' | sed -E 's/[[(<].*//; s/:.*//; s/[[:space:]]//g' |
  sed '/^$/d' | sort -u)
[[ -n $build_depends ]] || fail "no Build-Depends read from debian/control"
listed=$(cat "$source_dir"/scripts/packages/*.txt | sed -e 's/#.*//' -e '/^[[:space:]]*$/d' | sort -u)
twice=$(comm -12 <(echo "$build_depends") <(echo "$listed"))
# The web build, a build of its own with emscripten, names the build tools it runs.
twice=$(grep -vxE 'cmake|ninja-build' <<<"$twice" || true)
[[ -z $twice ]] || fail "written in debian/control and again in scripts/packages: $twice"
echo "ok: $(wc -l <<<"$build_depends") build dependencies, written once"

echo "== a user who lacks a build dependency is told what to install"
mkdir -p "$work/source/debian"
sed 's/^Build-Depends: /Build-Depends: veldran-no-such-package, /' "$source_dir/debian/control" \
  >"$work/source/debian/control"
chmod -R a+rX "$work"
as_user=()
[[ $(id -u) -ne 0 ]] || as_user=(setpriv --reuid=64999 --regid=64999 --clear-groups)
status=0
(cd "$work/source" &&
  "${as_user[@]}" env -u DEB_BUILD_PROFILES HOME="$work" bash -c 'source "$0/scripts/lib.sh" && ensure_build_dependencies' \
    "$source_dir") >"$work/said" 2>&1 || status=$?
[[ $status -eq 1 ]] || fail "ensure_build_dependencies ended with status $status: $(cat "$work/said")"
grep -qx "Unmet build dependencies: veldran-no-such-package" "$work/said" ||
  fail "the missing package is not named alone: $(cat "$work/said")"
grep -qxF "Install them with: sudo apt-get build-dep $work/source" "$work/said" ||
  fail "the command that installs them is not given: $(cat "$work/said")"
echo "ok: $(tr '\n' ' ' <"$work/said")"
