#!/usr/bin/env bash
# Puts the page folder together: the page, its scripts, the module inside its glue, the grid's
# font as a script, the icon, and last the service worker. Run by the web build's
# veldran_page target (web/CMakeLists.txt), which builds the module first.
# Usage: page-folder.sh FOLDER GLUE (the built veldran.js)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
glue=$2

rm -rf "$out"
mkdir -p "$out"
cp web/index.html web/page.css web/boot.js web/manifest.webmanifest docs/veldran.svg "$out/"
# The page's own scripts after boot.js travel as one, page.js, in the order they run: a browser
# runs one script sooner than four that each wait for their turn (Firefox most of all).
cat web/screen.js web/access.js web/layout.js web/page.js >"$out/page.js"
# The module is inside its glue, so that the page plays opened as a file too.
cp "$glue" "$out/"
# The grid's font: the VGA text mode's glyphs as a table, a script of its own under the font's
# licence, whose text goes with it. Debian's python, which has the font tools, whatever python
# comes first on the path.
/usr/bin/python3 tools/webfont/glyphs.py src/platform/common/CodePage437.cpp \
  /usr/share/fonts/pc/Px_IBM_VGA9.ttf "$out/veldran-font.js"
cp /usr/share/doc/fonts-pc/copyright "$out/veldran-font-LICENSE.txt"
# Last, once every other file is there: the service worker that keeps them for offline use.
node web/offline.cjs "$out"
