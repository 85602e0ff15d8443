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
report_failures
ensure_build_dependencies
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
# The tree as git tracks it, with any change to a tracked file not yet committed. After a
# copy, a chown or a chmod git's index is stale, and `git stash create` fails without a word:
# the index is brought up to date first.
git update-index -q --refresh >/dev/null || true
# Those changes are taken in commits made now, whose dates (in UTC) and names are the
# changelog's: the tarball's times and its header are its commit's, and so the same tree gives
# the same tarball whoever makes it, wherever and whenever (and git needs no name of the
# caller's).
maintainer=$(dpkg-parsechangelog -SMaintainer)
email=${maintainer##*<}
as_changelog=(env GIT_AUTHOR_NAME="${maintainer% <*}" GIT_COMMITTER_NAME="${maintainer% <*}"
  GIT_AUTHOR_EMAIL="${email%>}" GIT_COMMITTER_EMAIL="${email%>}"
  GIT_AUTHOR_DATE="@$SOURCE_DATE_EPOCH +0000" GIT_COMMITTER_DATE="@$SOURCE_DATE_EPOCH +0000")
changes=$("${as_changelog[@]}" git stash create)
tree=HEAD
# The stash's own commit names the branch: the tarball's is made of its tree alone, on HEAD.
[ -z "$changes" ] ||
  tree=$("${as_changelog[@]}" git commit-tree -p HEAD -m "Changes not yet committed" "$changes^{tree}")

rm -rf "$folder"
mkdir -p "$folder"
orig=$folder/veldran_$upstream.orig.tar.gz
git archive --format=tar --prefix="veldran-$upstream/" "$tree" -- . ':(exclude)debian' |
  gzip -9n >"$orig"
# The source package takes its files' modes from the unpacked tree: the umask's, for root as
# for anyone (root's tar would keep the archive's group-writable modes).
unpack=(tar -x --no-same-permissions --no-same-owner -C "$folder")
"${unpack[@]}" -z -f "$orig"
git archive --format=tar --prefix="veldran-$upstream/" "$tree" -- debian | "${unpack[@]}"

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
(cd "$folder/veldran-$upstream" && dpkg-buildpackage -us -uc -J"$jobs")
echo "$folder/veldran_${version}_$(dpkg --print-architecture).deb"
