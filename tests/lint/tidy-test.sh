#!/usr/bin/env bash
# clang-tidy finds nothing (.clang-tidy turns every warning into an error). The web host's own
# files are compiled for WebAssembly only: they are checked with the web build's commands and
# emscripten's headers (web), everything else with the debug build's (native).
# Usage: tidy-test.sh SOURCE_DIR native|web BUILD_DIR (the build whose compile commands serve)
set -euo pipefail
cd "$1"
build=$3
web_only='^(src/platform/web/(PageBridge|WebHost)|app/web/)'
case "$2" in
  native)
    git ls-files 'src/*.cpp' 'app/*.cpp' 'tools/*.cpp' 'bench/*.cpp' 'bench/*.c' |
      grep -Ev "$web_only" | xargs clang-tidy -p "$build" --quiet 2>/dev/null
    ;;
  web)
    sysroot=/usr/share/emscripten/cache/sysroot
    git ls-files 'src/*.cpp' 'app/*.cpp' | { grep -E "$web_only" || true; } |
      xargs -r clang-tidy -p "$build" --quiet --extra-arg=--target=wasm32-unknown-emscripten \
        --extra-arg=--sysroot=$sysroot --extra-arg=-nostdinc++ \
        --extra-arg=-isystem$sysroot/include/c++/v1 --extra-arg=-isystem$sysroot/include/compat \
        --extra-arg=-D__EMSCRIPTEN__ --extra-arg=-D_LIBCPP_ABI_VERSION=2 2>/dev/null
    ;;
  *)
    echo "usage: $0 SOURCE_DIR native|web BUILD_DIR" >&2
    exit 2
    ;;
esac
