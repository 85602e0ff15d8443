#!/usr/bin/env bash
# Puts the page folder together: the page, the module inside its glue, xterm.js and its style
# sheet, the grid's font, the icon, and last the service worker. Run by the web build's
# veldran_page target (web/CMakeLists.txt), which builds the module first.
# Usage: page-folder.sh FOLDER GLUE (the built veldran.js)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
glue=$2

rm -rf "$out"
mkdir -p "$out"
cp web/index.html web/page.css web/boot.js web/access.js web/layout.js web/page.js web/manifest.webmanifest docs/veldran.svg "$out/"
# xterm.js names a source map that the package does not ship: the copy names none.
sed '/^\/\/# sourceMappingURL=/d' web/node_modules/@xterm/xterm/lib/xterm.js >"$out/xterm.js"
cp web/node_modules/@xterm/xterm/css/xterm.css "$out/"
# xterm.js's licence asks that its notice go wherever it goes.
cp web/node_modules/@xterm/xterm/LICENSE "$out/xterm-LICENSE.txt"
# The module is inside its glue, so that the page plays opened as a file too.
cp "$glue" "$out/"
# The grid's font, cut down to the glyphs the console can show, with its licence. Debian's
# python, which has the font tools, whatever python comes first on the path.
/usr/bin/python3 tools/webfont/subset.py src/platform/common/CodePage437.cpp \
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$out/veldran-mono.woff2"
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/veldran-mono-LICENSE.txt"
# Last, once every other file is there: the service worker that keeps them for offline use.
node web/offline.cjs "$out"
