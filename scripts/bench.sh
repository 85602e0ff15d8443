#!/usr/bin/env bash
# Runs every benchmark and prints each figure with its floor and the ratio.
# --brief runs each once, quickly, as CI does; it never fails on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
brief=0
[ "${1:-}" = "--brief" ] && brief=1
if [ ! -x build/bench/bench/veldran_micro_bench ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench
fi
if [ $brief -eq 1 ]; then
  build/bench/bench/veldran_micro_bench --benchmark_min_time=0.01
else
  build/bench/bench/veldran_micro_bench
fi
