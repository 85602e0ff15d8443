#!/usr/bin/env bash
# The Debian package from end to end: builds the source and binary packages with
# scripts/package.sh twice, as root and as another user from a copy that user owns, in two
# folders, time zones and umasks, and compares the source and binary packages byte for byte;
# builds and installs the upstream tarball alone; checks the .changes with lintian; then, in a
# Debian root of its own (below), runs the package's own test with Debian's autopkgtest,
# installs the package with dpkg, checks what dpkg knows about it and that the desktop entry
# and the README point at installed files, plays the installed program from a file of answers,
# and removes it again. The machine's own packages are never touched: a veldran that anyone
# installed on it stays exactly as it was, and so does everything else.
#
# The root: this machine's Debian release made once by mmdebstrap from the mirror of its apt
# sources, with the tools autopkgtest needs in it (105 packages and the package lists fetched,
# 15 s here), kept as a tarball of 260 MB in the cache (VELDRAN_ROOT_CACHE, ~/.cache/veldran
# unless set), and unpacked afresh for every run (a second or two, and 280 MB in the test's
# scratch folder while it runs). Remove the cached tarball to have it made anew.
#
# Building as another user, unpacking a root with its devices and changing into it need root;
# for anyone else the test is skipped (status 77).
set -euo pipefail
source_dir=$1
version=$2
skipped=77
# What the package installs.
installed_files=(/usr/games/veldran /usr/games/veldran-keytest
  /usr/libexec/veldran/veldran-launcher
  /usr/share/man/man6/veldran.6.gz /usr/share/man/man6/veldran-keytest.6.gz
  /usr/share/applications/veldran.desktop /usr/share/icons/hicolor/scalable/apps/veldran.svg
  /usr/share/metainfo/org.example.veldran.metainfo.xml
  /usr/share/doc/veldran/README.md.gz /usr/share/doc/veldran/copyright
  /usr/share/doc/veldran/changelog.gz /usr/share/doc/veldran/changelog.Debian.gz)
# What lintian may still say: only a real upload can mend these (a bug that asked for the
# package, to close; a public home for the watch file, the homepage and the repository).
lintian_allowed='initial-upload-closes-no-bugs|debian-watch-file-is-missing|no-homepage-field|upstream-metadata-missing-repository'

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: building as another user and installing in a root of the test's own need root; run the tests as root to test the package"
  exit $skipped
fi
for tool in git dpkg-buildpackage dh dpkg dpkg-deb dpkg-parsechangelog lintian \
  autopkgtest mmdebstrap chroot setsid setpriv flock cmp; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (bash scripts/test.sh installs what the tests need)"
    exit 1
  fi
done
if ! git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  echo "SKIPPED: the upstream tarball is made with git, and $source_dir is no git checkout"
  exit $skipped
fi

work=$(mktemp -d /tmp/veldran-package.XXXXXX)
packages_now() { dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort; }
packages_now >"$work/packages-before"
trap 'rm -rf "$work"' EXIT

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

# Two builds that differ in all a build should not depend on: who builds (root's tar once
# kept other modes than a user's), the folder, the time zone, the umask (002 once gave
# group-writable folders), and no SOURCE_DATE_EPOCH from the caller.
build() {
  local folder=$1 zone=$2 mask=$3
  (umask "$mask" && env -u SOURCE_DATE_EPOCH TZ="$zone" bash "$source_dir/scripts/package.sh" "$folder")
}
# The second build is another user's, from a clone of the source with its changes not yet
# committed, handed to that user with chown as a newcomer would: git's index is then stale.
# The user is one without an account, so that no other process runs as it: nobody's are the
# process-limit test's to count.
user=64999
build_as_user() {
  local copy=$work/user/source
  mkdir -p "$work/user/home"
  git clone -q --no-hardlinks "$source_dir" "$copy"
  git -C "$copy" checkout -q --detach "$(git -C "$source_dir" rev-parse HEAD)"
  git -C "$source_dir" diff HEAD --binary | git -C "$copy" apply --allow-empty
  chown -R "$user:$user" "$work/user"
  setpriv --reuid="$user" --regid="$user" --clear-groups env HOME="$work/user/home" \
    bash -c 'umask 002 && cd "$1" && env -u SOURCE_DATE_EPOCH TZ=Pacific/Chatham bash scripts/package.sh "$2"' \
    - "$copy" "$work/user/second/deeper"
}
chmod 711 "$work"
step "build the source and binary packages" build "$work/first" UTC 022
step "build them again as another user, elsewhere" build_as_user
second=$work/user/second/deeper

architecture=$(dpkg --print-architecture)
full_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)
[[ ${full_version%-*} == "$version" ]] || fail "debian/changelog has $full_version, the program $version"
package=$work/first/veldran_${full_version}_${architecture}.deb
changes=$work/first/veldran_${full_version}_${architecture}.changes
[[ -f $package && -f $changes ]] || fail "no veldran_${full_version}_${architecture}.deb and .changes; the build made: $(ls "$work/first")"
[[ -f $work/first/veldran_$version.orig.tar.gz ]] || fail "no upstream tarball veldran_$version.orig.tar.gz"

echo "== the two builds made the same source and binary packages"
for built in "$work"/first/*.deb "$work"/first/*.dsc "$work"/first/*.tar.*; do
  other=$second/$(basename "$built")
  [[ -f $other ]] || fail "the second build made no $(basename "$built")"
  cmp "$built" "$other" || fail "$(basename "$built") differs between the two builds"
  echo "$(basename "$built"): the same"
done

echo "== what the package holds"
contents=$(dpkg-deb --contents "$package")
for file in "${installed_files[@]}"; do
  grep -qE " \.$file\$" <<<"$contents" || fail "the package lacks $file"
done
grep -qF "veldran-screenshot" <<<"$contents" && fail "the package holds the developers' veldran-screenshot"
# Debian's copyright file carries the licence, and the terminfo library is the shared one.
grep -qE "/doc/veldran/(LICENSE|terminfo-LICENSE.txt)\$" <<<"$contents" &&
  fail "the package holds a licence beside Debian's copyright file"
grep -qE " \./usr/bin/" <<<"$contents" && fail "the package puts a program in /usr/bin, not /usr/games"
[[ $(dpkg-deb --field "$package" Section) == games ]] || fail "the section is not games"
[[ $(dpkg-deb --field "$package" Version) == "$full_version" ]] || fail "the version is not $full_version"
[[ -n $(dpkg-deb --field "$package" Maintainer) ]] || fail "the package names no maintainer"

# The upstream tarball alone, as a distribution other than Debian takes it: it configures,
# builds and installs without debian/, and installs its licence.
upstream_install() {
  mkdir -p "$work/upstream"
  tar -xzf "$work/first/veldran_$version.orig.tar.gz" -C "$work/upstream"
  local tree=$work/upstream/veldran-$version
  [[ ! -e $tree/debian ]] || fail "the upstream tarball holds debian/"
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELDRAN_BUILD_TESTS=OFF -DVELDRAN_BUILD_BENCH=OFF &&
    cmake --build "$tree/build" &&
    DESTDIR=$work/upstream/root cmake --install "$tree/build" --prefix /usr/local
}
step "the upstream tarball builds and installs on its own" upstream_install
[[ -f $work/upstream/root/usr/local/share/doc/veldran/LICENSE ]] ||
  fail "the upstream install lacks its licence"

# Debian's own check of the upload, source and binaries: nothing but what only a real upload
# can mend, with the informational and pedantic tags (no overrides either). Its whole output
# is shown.
echo "== lintian"
lintian_output=$(lintian --fail-on error --display-info --pedantic --display-experimental \
  --show-overrides "$changes" 2>&1) && linted=0 || linted=$?
echo "lintian $(lintian --version | sed 's/^Lintian v//') on the .changes:"
echo "${lintian_output:-(no output)}"
unexpected=$(grep -E '^[EWIPXO]: ' <<<"$lintian_output" | grep -vE ": ($lintian_allowed)( |$)" || true)
[[ -z $unexpected ]] || fail "lintian gives tags: $unexpected"
[[ $linted -eq 0 ]] || fail "lintian ended with status $linted"

# The root of the test's own, unpacked from the cached tarball (made first if need be, by one
# run at a time). The machine's Debian sources, for its mirror, where they are in one file.
release=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
cache=${VELDRAN_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veldran}
image=$cache/root-$release-$architecture.tar
make_image() {
  local sources=()
  [[ ! -f /etc/apt/sources.list.d/debian.sources ]] || sources=(/etc/apt/sources.list.d/debian.sources)
  # The package lists stay in it, so that autopkgtest's update of them fetches little.
  rm -rf "$image.new"
  mmdebstrap --quiet --variant=apt --format=tar --include=dpkg-dev,apt-utils \
    --skip=cleanup/apt/lists "$release" "$image.new" "${sources[@]}" && mv "$image.new" "$image"
}
mkdir -p "$cache"
exec 9>"$image.lock"
flock 9
[[ -f $image ]] || step "make a $release root with mmdebstrap, kept in $cache" make_image
flock -u 9
root=$work/root
mkdir "$root"
step "unpack the root of the test's own" tar -C "$root" -xf "$image"
in_root() { chroot "$root" "$@"; }

echo "== the package's own test, with autopkgtest in that root"
autopkgtest "$changes" -- chroot "$root" >"$work/autopkgtest.log" 2>&1 && tested=0 || tested=$?
sed -n '/@@@@ summary/,$p' "$work/autopkgtest.log" | grep -vE '^(Get|Fetched|Reading|Hit|Ign)' || true
if [[ $tested -ne 0 ]]; then
  cat "$work/autopkgtest.log"
  fail "autopkgtest ended with status $tested"
fi
grep -qE '^play +PASS' "$work/autopkgtest.log" || fail "autopkgtest did not pass the test play"
# The chroot runner leaves what it installed: the test takes it away again.
in_root dpkg --purge veldran >/dev/null || fail "could not remove what autopkgtest installed"

cp "$package" "$root/tmp/"
step "install it" in_root dpkg -i "/tmp/$(basename "$package")"

echo "== what dpkg knows"
status=$(in_root dpkg-query -W -f='${Status}' veldran)
[[ $status == "install ok installed" ]] || fail "dpkg says '$status'"
depends=$(in_root dpkg-query -W -f='${Depends}' veldran)
echo "Depends: $depends"
# The C++ runtime is the distribution's shared one.
for library in libc6 libtinfo6 libstdc++6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library"
done
for file in "${installed_files[@]}"; do
  [[ -e $root$file ]] || fail "$file is not there"
done
[[ $(in_root /usr/games/veldran --version | head -n 1) == "veldran $version" ]] ||
  fail "the installed --version"
[[ $(in_root /usr/games/veldran-keytest --version | head -n 1) == "veldran-keytest (veldran) $version" ]] ||
  fail "the installed key tester's --version"

echo "== the desktop entry and the README point at what is installed"
entry=$root/usr/share/applications/veldran.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ $exec_line == "/usr/libexec/veldran/veldran-launcher /usr/games/veldran" ]] ||
  fail "the desktop entry runs '$exec_line'"
[[ $(sed -n 's/^TryExec=//p' "$entry") == /usr/games/veldran ]] || fail "the desktop entry's TryExec"
[[ $(sed -n 's/^Icon=//p' "$entry") == veldran ]] || fail "the desktop entry's icon"
desktop-file-validate "$entry" || fail "desktop-file-validate finds fault with $entry"
# The README is over 4 KB, so compressed, as Debian's policy asks. Every picture of it is
# installed beside it; its other links are to the developers' notes in the source tree, and
# find them there.
docs=$root/usr/share/doc/veldran
readme=$(zcat "$docs/README.md.gz")
grep -qE '!\[[^]]*\]\([^)]+\)' <<<"$readme" || fail "the installed README shows no pictures"
pictures=$(grep -oE '!\[[^]]*\]\([^)]+\)' <<<"$readme" | sed -E 's/^.*\]\((.*)\)$/\1/')
for link in $pictures; do
  [[ -f $docs/$link ]] || fail "the installed README's picture $link finds nothing"
done
links=$(grep -oE '\]\([^)]+\)' <<<"$readme" | sed -E 's/^\]\((.*)\)$/\1/' | grep -vE '^(https?:|mailto:|#)' || true)
for link in $links; do
  [[ -f $docs/$link || -f $source_dir/${link%%#*} ]] ||
    fail "the installed README's link to $link finds nothing"
done

echo "== play the installed program from a file of answers"
# The answers that score 13 points, then a key for the score page. setsid: no terminal to
# take, whoever runs the test.
printf 'cbcabcabaccabx' >"$work/answers"
setsid -w chroot "$root" /usr/games/veldran <"$work/answers" >"$work/output" 2>"$work/errors" && played=0 ||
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

step "remove it" in_root dpkg --purge veldran
status=$(in_root dpkg-query -W -f='${Status}' veldran 2>/dev/null || true)
[[ $status != *" installed" ]] || fail "dpkg still says '$status'"
for file in "${installed_files[@]}"; do
  [[ ! -e $root$file ]] || fail "$file is still there"
done
packages_now >"$work/packages-after"
diff "$work/packages-before" "$work/packages-after" ||
  fail "the machine's packages are not as they were before the test"
echo "the package builds the same twice, passes lintian and its own test, installs, plays and goes, in a root of its own"
