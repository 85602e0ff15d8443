#!/usr/bin/env bash
# Builds everything and runs every test: the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the signal path again and again, the format and lint checks,
# and each benchmark once, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
check_build_folder
ensure_build_dependencies
ensure_packages scripts/packages/test.txt

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug

echo "== the WebAssembly build, and the number text's unit test on it under node"
ensure_packages scripts/packages/web.txt
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web
ctest --preset web

bash scripts/web.sh
echo "== the page folder, built twice"
bash tests/web/same-folder-test.sh
ensure_web_test_packages
for browser in chromium firefox; do
  echo "== the web page in headless $browser"
  NODE_PATH=web/node_modules VELDRAN_WEB_EXPECTATIONS=build/debug/tests/web/expected-screens.json \
    VELDRAN_BROWSER=$browser node --test tests/web/page.test.cjs tests/web/access.test.cjs \
    tests/web/loading.test.cjs
done
echo "== the web page in WebKitGTK, under a virtual display"
NODE_PATH=web/node_modules VELDRAN_WEB_EXPECTATIONS=build/debug/tests/web/expected-screens.json \
  node --test tests/web/webkit.test.cjs

echo "== the signal path"
# The program has no thread: its signals meet the console only through the event loop and
# the handlers' deadline. The loop's tests send real signals to processes that draw, wait or
# are blocked in a write; they run many times over to catch a handler racing the loop.
if nm -D --undefined-only build/debug/app/veldran | grep -qw pthread_create; then
  echo "the program starts a thread of its own" >&2
  exit 1
fi
ctest --preset debug -L loop --repeat until-fail:20

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== lint"
# The web host's own files are compiled for WebAssembly only: they are checked with the web
# build's commands and emscripten's headers, everything else with the debug build's.
web_only='^(src/platform/web/(PageBridge|WebHost)|app/web/)'
git ls-files 'src/*.cpp' 'app/*.cpp' 'tools/*.cpp' 'bench/*.cpp' 'bench/*.c' |
  grep -Ev "$web_only" | xargs clang-tidy -p build/debug --quiet 2>/dev/null
sysroot=/usr/share/emscripten/cache/sysroot
git ls-files 'src/*.cpp' 'app/*.cpp' | { grep -E "$web_only" || true; } |
  xargs -r clang-tidy -p build/wasm --quiet --extra-arg=--target=wasm32-unknown-emscripten \
    --extra-arg=--sysroot=$sysroot --extra-arg=-nostdinc++ \
    --extra-arg=-isystem$sysroot/include/c++/v1 --extra-arg=-isystem$sysroot/include/compat \
    --extra-arg=-D__EMSCRIPTEN__ --extra-arg=-D_LIBCPP_ABI_VERSION=2 2>/dev/null

echo "== benchmarks, once each"
cmake --preset bench >/dev/null
cmake --build --preset bench
scripts/bench.sh --brief
scripts/web-bench.sh --brief

echo "== fuzzing"
# Each fuzzer starts from its seed corpus, copied to a scratch directory so that what it
# learns stays out of the repository, and runs for a minute. A crash fails the script and
# keeps the scratch directory with the input that caused it.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_key_decoder fuzz_quiz
fuzz_scratch=$(mktemp -d)
for target in fuzz_key_decoder fuzz_quiz; do
  cp -r "tests/fuzz/corpus/$target" "$fuzz_scratch/$target"
  if ! "build/fuzz/tests/fuzz/$target" -max_total_time=60 -print_final_stats=1 \
    -artifact_prefix="$fuzz_scratch/$target-" "$fuzz_scratch/$target" >"$fuzz_scratch/$target.log" 2>&1; then
    tail -n 60 "$fuzz_scratch/$target.log" >&2
    echo "$target found a failure; its input and log are in $fuzz_scratch" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$fuzz_scratch/$target.log" || true
done
rm -rf "$fuzz_scratch"
