#!/usr/bin/env bash
# The program has no thread: its signals meet the console only through the event loop and the
# handlers' deadline, so it links no call that starts one.
# Usage: no-thread-test.sh PROGRAM
set -euo pipefail
symbols=$(nm -D --undefined-only "$1")
if grep -qw pthread_create <<<"$symbols"; then
  echo "the program starts a thread of its own" >&2
  exit 1
fi
