#!/usr/bin/env bash
# Builds the benchmarks and prints every figure with its floor, measured in the same run, and
# the ratio of the two:
#   1-6  the program itself in a pseudo-terminal and scripted (bench/figures), against the
#        floor program, the ncurses peer and /bin/true;
#   7    the micro-benchmarks (bench/micro), each against its floor;
#   8    the threads of the program while it waits, in the pty and scripted;
#   9    the question screens' bytes at 200x60 and 2000x1000 against 80x25;
#   10   the repaints of a thousand resizes within a second, against a 60 Hz display's frames;
#   11   the break with endless input (`yes | veldran`) and the time to read a large file.
# --brief runs each figure once, quickly, as CI does (well under two minutes); without it, the
# full run (a few minutes). It never fails on a figure, only when the build fails.
# VELDRAN_BENCH_BUILD names the build directory (default build/bench, the bench preset's).
set -euo pipefail
cd "$(dirname "$0")/.."

brief=0
case "${1:-}" in
  --brief) brief=1 ;;
  "") ;;
  *)
    echo "usage: $0 [--brief]" >&2
    exit 2
    ;;
esac

build=${VELDRAN_BENCH_BUILD:-build/bench}
if [ "$build" = build/bench ]; then
  cmake --preset bench >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRAN_BUILD_TESTS=OFF \
    -DVELDRAN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target veldran veldran_figures veldran_micro_bench >/dev/null

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || true)
echo "machine: $(nproc) CPUs, ${cpu:-unknown CPU}, Linux $(uname -r)"

figures=("$build/bench/veldran_figures")
micro=("$build/bench/veldran_micro_bench")
if [ $brief -eq 1 ]; then
  figures+=(--brief)
  micro+=(--benchmark_min_time=0.01)
fi
"${figures[@]}"
echo
"${micro[@]}"
