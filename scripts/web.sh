#!/usr/bin/env bash
# Builds the web page: the quiz compiled to WebAssembly with the browser as its host, and the
# static folder build/web/ that any web server can serve as it is, or that opens as a file (the
# page, the module inside its glue, the grid's font as a script, the icon): the web build's
# target veldran_page (web/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
check_build_folder
ensure_packages scripts/packages/web.txt

# The web preset gives emscripten's tools Debian's JavaScript modules (NODE_PATH), which a
# node from elsewhere does not search.
cmake --preset web >/dev/null
cmake --build --preset web --target veldran_page
out=build/web
echo "The page is in $out/: serve that folder, for example with" \
  "python3 -m http.server -d $out 8000, and open http://localhost:8000/" >&2
