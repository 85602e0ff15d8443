#!/usr/bin/env bash
# Runs one fuzzer for a minute from its seed corpus, copied to a scratch directory so that what
# it learns stays out of the repository. A crash fails the run and keeps the scratch directory
# with the input that caused it.
# Usage: run-fuzzer.sh FUZZER SEED_CORPUS
set -euo pipefail
fuzzer=$1
target=$(basename "$fuzzer")
scratch=$(mktemp -d)
cp -r "$2" "$scratch/$target"
if ! "$fuzzer" -max_total_time=60 -print_final_stats=1 -artifact_prefix="$scratch/$target-" \
  "$scratch/$target" >"$scratch/$target.log" 2>&1; then
  tail -n 60 "$scratch/$target.log" >&2
  echo "$target found a failure; its input and log are in $scratch" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units)' "$scratch/$target.log" || true
rm -rf "$scratch"
