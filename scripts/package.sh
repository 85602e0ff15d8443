#!/usr/bin/env bash
# Builds the Debian source and binary packages as a distribution would: the upstream tarball
# from the repository (git archive: what git tracks, with changes not yet committed), the
# source package around it (debian/), and dpkg-buildpackage with the distribution's build
# flags and rules. Reproducible: the time stamps are the changelog's unless SOURCE_DATE_EPOCH
# is set, and the files' permissions are the same whatever the caller's umask.
#
# Usage: scripts/package.sh [FOLDER]. FOLDER (build/package unless given) receives the
# tarball, the source package, the binary packages and the .changes; the last line printed
# is the path of the veldran package.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages scripts/packages/play.txt
ensure_packages scripts/packages/package.txt
check_build_folder
umask 022
folder=$(realpath -m "${1:-build/package}")

if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "scripts/package.sh makes the upstream tarball with git: run it in a git checkout" >&2
  exit 1
fi
version=$(dpkg-parsechangelog -SVersion)
upstream=${version%-*}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -STimestamp)}
# The tree as git tracks it, with any change to a tracked file not yet committed.
tree=$(git stash create)
tree=${tree:-HEAD}

rm -rf "$folder"
mkdir -p "$folder"
orig=$folder/veldran_$upstream.orig.tar.gz
git archive --format=tar --prefix="veldran-$upstream/" "$tree" -- . ':(exclude)debian' |
  gzip -9n >"$orig"
tar -xzf "$orig" -C "$folder"
git archive --format=tar --prefix="veldran-$upstream/" "$tree" -- debian | tar -x -C "$folder"

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
(cd "$folder/veldran-$upstream" && dpkg-buildpackage -us -uc -J"$jobs")
echo "$folder/veldran_${version}_$(dpkg --print-architecture).deb"
