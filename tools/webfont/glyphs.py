#!/usr/bin/python3
"""Makes the web page's font: the 9 by 16 glyphs of the VGA text mode, for the 256 characters
of code page 437 (as src/platform/common/CodePage437.cpp lists them), taken from the pixel
outlines of Debian's fonts-pc (Px_IBM_VGA9.ttf) into a compact table, as a script of its own
under the font's licence, so that it loads wherever the page does, opened as a file too.

Each glyph is 16 rows of 8 columns, a byte a row with the leftmost column in the top bit. The
ninth column is the PC's: characters C0 to DF repeat their eighth column (the box-drawing
characters join), the others leave it blank. The converter checks that the font's ninth column
follows that rule, so that nothing of the font is lost.

Usage: glyphs.py CODE_PAGE_SOURCE FONT OUTPUT
Fails when the font lacks a glyph the console can show, or a glyph breaks the rule."""

import base64
import re
import sys

from fontTools.ttLib import TTFont

COLUMNS = 9
ROWS = 16


def unescaped(literal):
    """The character a C++ character literal's text stands for."""
    if literal.startswith("\\u"):
        return chr(int(literal[2:], 16))
    return literal[-1]


def console_characters(source):
    """The characters of the code page's glyph table, in the order of their bytes."""
    with open(source, encoding="utf-8") as file:
        text = file.read()
    table = re.search(r"glyphs = \{(.*?)\n\};", text, re.S)
    if not table:
        sys.exit(f"{source}: no glyph table")
    literals = re.findall(r"U'(\\u[0-9A-Fa-f]{4}|\\.|[^'\\])'", table.group(1))
    if len(literals) != 256:
        sys.exit(f"{source}: the glyph table has {len(literals)} entries, not 256")
    return [unescaped(literal) for literal in literals]


def inside(contours, x, y):
    """Whether the point is inside the outline, by the non-zero winding rule."""
    winding = 0
    for contour in contours:
        for (x0, y0), (x1, y1) in zip(contour, contour[1:] + contour[:1]):
            if (y0 <= y) != (y1 <= y):
                crossing = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if crossing > x:
                    winding += 1 if y1 > y0 else -1
    return winding != 0


def pixels(font, character):
    """The glyph's pixels, row by row from the top, each row a list of 9 booleans."""
    glyph_set = font["glyf"]
    glyph = glyph_set[font.getBestCmap()[ord(character)]]
    contours = []
    if glyph.numberOfContours > 0:
        coordinates, ends, _ = glyph.getCoordinates(glyph_set)
        start = 0
        for end in ends:
            contours.append([tuple(point) for point in coordinates[start : end + 1]])
            start = end + 1
    units = font["head"].unitsPerEm // ROWS
    top = font["hhea"].ascent
    return [
        [inside(contours, (x + 0.5) * units, top - (y + 0.5) * units) for x in range(COLUMNS)]
        for y in range(ROWS)
    ]


def ninth_column_repeats(code):
    return 0xC0 <= code <= 0xDF


def table(font, characters):
    covered = set(font.getBestCmap())
    missing = sorted({c for c in characters if ord(c) not in covered})
    if missing:
        sys.exit(f"the font lacks {' '.join(f'U+{ord(c):04X}' for c in missing)}")
    rows = bytearray()
    for code, character in enumerate(characters):
        for row in pixels(font, character):
            expected = row[7] if ninth_column_repeats(code) else False
            if row[8] != expected:
                sys.exit(f"the glyph of {code:02X} breaks the ninth-column rule")
            rows.append(sum(1 << (7 - x) for x in range(8) if row[x]))
    return bytes(rows)


NOTICE = """/* The glyphs of the PC's VGA text mode, 9 by 16, for code page 437: from "{name}",
   Copyright {copyright}, licensed under the Creative Commons Attribution-ShareAlike 4.0
   International licence (https://creativecommons.org/licenses/by-sa/4.0/; its text is in
   veldran-font-LICENSE.txt), from The Ultimate Oldschool PC Font Pack
   (https://int10h.org/oldschool-pc-fonts/) as Debian's fonts-pc package ships it.
   Changed: converted by veldran's tools/webfont/glyphs.py from the font's pixel outlines into
   this table, 16 bytes a glyph, a byte a row of the first 8 columns (the ninth follows the
   PC's rule: C0 to DF repeat the eighth, the rest are blank), in base64. This file is under
   the same licence; it provides no warranties. */
"use strict";
window.veldranFont = {{ columns: {columns}, rows: {rows}, glyphs: "{glyphs}" }};
"""


def main():
    source, font_path, output = sys.argv[1:4]
    font = TTFont(font_path)
    name = font["name"].getDebugName(4) or "Px IBM VGA9"
    glyphs = table(font, console_characters(source))
    with open(output, "w", encoding="utf-8") as file:
        file.write(
            NOTICE.format(
                name=name,
                copyright="2015-2016 VileR",
                columns=COLUMNS,
                rows=ROWS,
                glyphs=base64.b64encode(glyphs).decode("ascii"),
            )
        )


if __name__ == "__main__":
    main()
