#!/usr/bin/env bash
# The set-up scripts on a machine whose apt is busy, as just after a boot while the daily
# upgrade runs: while another program holds apt's lock (the lists' for an update, dpkg's for
# an install), the scripts' apt_get waits, says what it waits for, and goes on once the lock is
# free; any other failure of apt ends it at once with apt's own words. apt works on a scratch
# state of its own (APT_CONFIG) with no sources, so the test changes and fetches nothing, and
# runs as any user.
#
# Usage: apt-lock-test.sh SOURCE-DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
command -v python3 >/dev/null || fail "python3 is missing (bash scripts/test.sh installs what the tests need)"

mkdir -p "$work/lists/partial" "$work/dpkg" "$work/cache/archives/partial" "$work/sources.list.d"
: >"$work/dpkg/status"
: >"$work/sources.list"
cat >"$work/apt.conf" <<CONF
Dir::State::Lists "$work/lists";
Dir::State::status "$work/dpkg/status";
Dir::Cache "$work/cache";
Dir::Etc::SourceList "$work/sources.list";
Dir::Etc::SourceParts "$work/sources.list.d";
CONF
export APT_CONFIG=$work/apt.conf

# Runs apt_get ARGS in the background, its report in $work/report; its process id in $runner.
start_apt_get() {
  : >"$work/report"
  bash -c 'source "$0/scripts/lib.sh" && apt_get "$@"' "$source_dir" "$@" >/dev/null \
    2>"$work/report" &
  runner=$!
}
# Waits, at most 30 seconds, until the report holds TEXT.
await_report() {
  local tries=0
  until grep -qF -- "$1" "$work/report"; do
    kill -0 "$runner" 2>/dev/null || fail "apt_get ended without saying '$1'; it said: $(cat "$work/report")"
    ((++tries <= 300)) || fail "after 30 s apt_get has not said '$1'; it said: $(cat "$work/report")"
    sleep 0.1
  done
}
# Waits, at most 30 seconds, for apt_get to end; its status in $ended.
await_end() {
  local tries=0
  while kill -0 "$runner" 2>/dev/null; do
    ((++tries <= 300)) || fail "apt_get has not ended 30 s after the lock was let go"
    sleep 0.1
  done
  wait "$runner" && ended=0 || ended=$?
}

# Each case: the lock another program holds, and what apt is asked to do.
cases=("$work/lists/lock|update"
  "$work/dpkg/lock-frontend|install -y")
for case in "${cases[@]}"; do
  lock=${case%%|*}
  read -ra request <<<"${case#*|}"
  echo "== apt-get ${request[*]} while $lock is held"
  # The holder locks as apt and dpkg do (fcntl), says so, and lets go when its input closes.
  coproc holder {
    exec python3 -c 'import fcntl, sys
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()' "$lock"
  }
  holder_pid=$holder_PID
  read -r -t 30 -u "${holder[0]}" word && [[ $word == held ]] || fail "the lock was not taken"
  start_apt_get "${request[@]}"
  await_report "Waiting for apt: Could not get lock $lock. It is held by process $holder_pid"
  kill -0 "$runner" 2>/dev/null || fail "apt_get ended while the lock was held: $(cat "$work/report")"
  exec {holder[1]}>&-
  wait "$holder_pid" || true
  await_end
  [[ $ended -eq 0 ]] || fail "apt_get ended with status $ended once the lock was free: $(cat "$work/report")"
  grep -qF "apt's lock is free: going on" "$work/report" || fail "apt_get did not say it went on"
  echo "ok: waited, said so, and went on"
done

echo "== a failure that is no lock"
start_apt_get install -y veldran-no-such-package
await_end
[[ $ended -eq 100 ]] || fail "apt_get ended with status $ended, not apt's 100"
grep -qF "Unable to locate package veldran-no-such-package" "$work/report" ||
  fail "apt's own words are missing: $(cat "$work/report")"
! grep -qF "Waiting" "$work/report" || fail "apt_get waited for a lock nobody held"
echo "ok: ended at once with apt's words"
echo "apt_get waits for apt's locks, saying so, and for nothing else"
