#!/usr/bin/env bash
# Builds the web page: the quiz compiled to WebAssembly with the browser as its host, and the
# static folder build/web/ that any web server can serve as it is, or that opens as a file (the
# page, the module inside its glue, xterm.js and its style sheet, the grid's font, the icon).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
check_build_folder
ensure_packages scripts/packages/web.txt
# A node from elsewhere brings its own npm; Debian's node has it in a package of its own.
command -v npm >/dev/null || ensure_packages <(echo npm)
# emscripten's tools look for their JavaScript modules among Debian's, which a node from
# elsewhere does not search.
export NODE_PATH=/usr/share/nodejs

# The page's packages, as web/package-lock.json pins them (the tests add their own).
if [ ! -f web/node_modules/@xterm/xterm/lib/xterm.js ]; then
  (cd web && npm ci --omit=dev --ignore-scripts --no-audit --no-fund >/dev/null)
fi

cmake --preset web >/dev/null
cmake --build --preset web --target veldran_web

out=build/web
rm -rf "$out"
mkdir -p "$out"
cp web/index.html web/page.css web/boot.js web/access.js web/layout.js web/page.js web/manifest.webmanifest docs/veldran.svg "$out/"
# xterm.js names a source map that the package does not ship: the copy names none.
sed '/^\/\/# sourceMappingURL=/d' web/node_modules/@xterm/xterm/lib/xterm.js >"$out/xterm.js"
cp web/node_modules/@xterm/xterm/css/xterm.css "$out/"
# xterm.js's licence asks that its notice go wherever it goes.
cp web/node_modules/@xterm/xterm/LICENSE "$out/xterm-LICENSE.txt"
# The module is inside its glue, so that the page plays opened as a file too.
cp build/wasm/app/web/veldran.js "$out/"
# The grid's font, cut down to the glyphs the console can show, with its licence. Debian's
# python, which has the font tools, whatever python comes first on the path.
/usr/bin/python3 tools/webfont/subset.py src/platform/common/CodePage437.cpp \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$out/veldran-mono.woff2"
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/veldran-mono-LICENSE.txt"
# Last, once every other file is there: the service worker that keeps them for offline use.
node web/offline.cjs "$out"
echo "The page is in $out/: serve that folder, for example with" \
  "python3 -m http.server -d $out 8000, and open http://localhost:8000/" >&2
