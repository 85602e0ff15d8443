#!/usr/bin/env bash
# The same source gives the same page folder, byte for byte: a rebuild is no new version of the
# page, so that returning visitors download nothing again. Builds build/web/ twice, a clock
# second apart (what a build might stamp into a file), and compares the two folders.
# Usage: bash tests/web/same-folder-test.sh (from anywhere; the test web.same_page_folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
first=$(mktemp -d)
trap 'rm -rf "$first"' EXIT

bash scripts/web.sh 2>/dev/null
cp -a build/web/. "$first/"
# A build stamps at most the second it runs in: the next one starts in a later one.
started=$(date +%s)
while [ "$(date +%s)" -eq "$started" ]; do sleep 0.05; done
bash scripts/web.sh 2>/dev/null

if ! diff -r "$first" build/web >/dev/null; then
  echo "two builds of the same source differ:" >&2
  diff -rq "$first" build/web >&2 || true
  exit 1
fi
echo "the page folder is the same, byte for byte, build after build"
