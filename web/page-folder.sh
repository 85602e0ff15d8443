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
# The quiz's program and the page's own scripts after boot.js travel as one, veldran.js, in
# the order they run: the module inside its glue (so that the page plays opened as a file
# too), then the page's parts, each strict on its own. A browser runs one script sooner than
# several that each wait for their turn.
{
  cat "$glue"
  echo
  cat web/screen.js web/access.js web/layout.js web/page.js
} >"$out/veldran.js"
# The grid's font: the VGA text mode's glyphs as a table, a script of its own under the font's
# licence, whose text goes with it. Debian's python, which has the font tools, whatever python
# comes first on the path.
/usr/bin/python3 tools/webfont/glyphs.py src/platform/common/CodePage437.cpp \
  /usr/share/fonts/pc/Px_IBM_VGA9.ttf "$out/veldran-font.js"
cp /usr/share/doc/fonts-pc/copyright "$out/veldran-font-LICENSE.txt"
# Last, once every other file is there: the service worker that keeps them for offline use.
node web/offline.cjs "$out"
