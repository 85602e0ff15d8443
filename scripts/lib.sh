# Shared by the set-up scripts: installs the Debian packages a script needs.

# report_failures: from here on, a command that fails and so ends the script says which it was,
# where, and with what status, instead of leaving the caller with a bare exit status.
report_failures() {
  set -o errtrace
  trap 'report_failure $? "$BASH_COMMAND" "${BASH_SOURCE[0]}" "$LINENO"' ERR
}
report_failure() {
  local status=$1 command=$2 file=$3 line=$4 text
  # A subshell that failed has said so already; its caller's report would only repeat it.
  [ "$BASH_SUBSHELL" -gt 0 ] && return 0
  # The line as written, which shows the whole pipeline where only its last command is known.
  text=$(sed -n "${line}{s/^[[:space:]]*//;p}" "$file" 2>/dev/null || true)
  [[ -n $text && $text == *"$command"* ]] || text="$command"
  echo "${0##*/}: failed with status $status at $file line $line: $text" >&2
}

# apt_get ARGS...: apt-get, once no other program holds apt's locks. On a machine that has just
# booted a daily upgrade often holds them for minutes: it waits, saying for what, and gives up
# after half an hour. apt refuses at once, before it changes anything, when a lock is held.
apt_get() {
  local log status waited=0 limit=1800
  log=$(mktemp)
  until LC_ALL=C apt-get "$@" 2>"$log"; do
    status=$?
    if ! grep -qE '^E: (Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock)' "$log"; then
      cat "$log" >&2
      rm -f "$log"
      return $status
    fi
    if [ $waited -ge $limit ]; then
      cat "$log" >&2
      echo "apt's lock is still held after $limit seconds: try again once the other apt or dpkg has ended" >&2
      rm -f "$log"
      return $status
    fi
    [ $waited -eq 0 ] &&
      echo "Waiting for apt: $(grep -m1 -E '^E: ' "$log" | sed 's/^E: //')" >&2
    sleep 2
    waited=$((waited + 2))
  done
  [ $waited -eq 0 ] || echo "apt's lock is free: going on" >&2
  cat "$log" >&2
  rm -f "$log"
}

# install_packages PACKAGE...: as root, brings the package lists up to date and installs them.
install_packages() {
  echo "Installing $*" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "$@" >/dev/null
}

# ensure_packages LIST_FILE: installs the packages named in the file (one a line, # for
# comments) that are missing. As root it installs them; otherwise it names them and stops.
ensure_packages() {
  local wanted missing=()
  mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$1")
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are needed: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  install_packages "${missing[@]}"
}

# ensure_build_dependencies: what building the quiz needs, as the one list of it names it, the
# Build-Depends of debian/control (the distribution's builds read it too). Run from the top of
# the source. As root it installs what is missing with apt-get build-dep; otherwise
# dpkg-checkbuilddeps names what is missing, and it stops.
ensure_build_dependencies() {
  if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps 2>/dev/null; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    if command -v dpkg-checkbuilddeps >/dev/null; then
      dpkg-checkbuilddeps 2>&1 | sed 's/^dpkg-checkbuilddeps: error: //' >&2 || true
    else
      echo "The build needs dpkg-dev, and the packages that debian/control's Build-Depends names" >&2
    fi
    echo "Install them with: sudo apt-get build-dep $PWD" >&2
    exit 1
  fi
  echo "Installing the build dependencies that debian/control names" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get build-dep -y -qq --no-install-recommends ./ >/dev/null
}

# ensure_npm: npm, for the page's packages. A node from elsewhere brings its own npm; Debian's
# node has it in a package of its own.
ensure_npm() {
  command -v npm >/dev/null || ensure_packages <(echo npm)
}

# ensure_web_test_packages: the npm packages of the web page's tests and measurements
# (puppeteer-core and the accessibility checker axe-core beside the page's own), as
# web/package-lock.json pins them.
ensure_web_test_packages() {
  [ -f web/node_modules/puppeteer-core/package.json ] && [ -f web/node_modules/axe-core/package.json ] &&
    return 0
  (cd web && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
}

# check_build_folder: the build folder must be the caller's to write. After a run as root,
# a user's run would fail deep in the build; it says at once what to do instead.
check_build_folder() {
  [ -e build ] && [ "$(id -u)" -ne 0 ] || return 0
  if [ -n "$(find build ! -type l ! -writable -print -quit 2>/dev/null)" ]; then
    echo "build/ holds files you cannot write (an earlier run as root?): remove it with 'sudo rm -rf build', then run this again" >&2
    exit 1
  fi
}
