#!/usr/bin/env bash
# Builds the Debian package: a release build with the flags that Debian builds its own
# packages with (dpkg-buildflags, every hardening feature on), packaged by CPack.
#
# Usage: scripts/package.sh [FOLDER [COMPILER]]. FOLDER (build/package unless given) receives
# the build and the package; the last line printed is the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
ensure_packages scripts/packages/play.txt
ensure_packages scripts/packages/package.txt
folder=$(realpath -m "${1:-build/package}")
compiler=${2:-g++}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$compiler" -DVELDRAN_BUILD_TESTS=OFF -DVELDRAN_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$folder/build" --parallel 8
cpack -G DEB -B "$folder" --config "$folder/build/CPackConfig.cmake"
echo "$folder/veldran_$(sed -n 's/^project(veldran VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_$(dpkg --print-architecture).deb"
