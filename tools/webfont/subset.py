#!/usr/bin/python3
"""Makes the web page's font: DejaVu Sans Mono cut down to the glyphs the console can show
(the 256 of code page 437, as src/platform/common/CodePage437.cpp lists them), as woff2, so
that every system draws the grid with the same cells.

Usage: subset.py CODE_PAGE_SOURCE FONT OUTPUT
Fails when the font lacks a glyph the console can show."""

import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def unescaped(literal):
    """The character a C++ character literal's text stands for."""
    if literal.startswith("\\u"):
        return chr(int(literal[2:], 16))
    return literal[-1]


def console_characters(source):
    """The characters of the code page's glyph table, one per byte."""
    with open(source, encoding="utf-8") as file:
        text = file.read()
    table = re.search(r"glyphs = \{(.*?)\n\};", text, re.S)
    if not table:
        sys.exit(f"{source}: no glyph table")
    literals = re.findall(r"U'(\\u[0-9A-Fa-f]{4}|\\.|[^'\\])'", table.group(1))
    if len(literals) != 256:
        sys.exit(f"{source}: the glyph table has {len(literals)} entries, not 256")
    return {unescaped(literal) for literal in literals}


def main():
    source, font_path, output = sys.argv[1:4]
    wanted = console_characters(source)
    # The font keeps its own date: a subset made at another time is the same file, so that a
    # rebuild of the same source is no new version of the page.
    font = TTFont(font_path, recalcTimestamp=False)
    covered = set(font.getBestCmap())
    missing = sorted(c for c in wanted if ord(c) not in covered)
    if missing:
        sys.exit(f"{font_path} lacks {' '.join(f'U+{ord(c):04X}' for c in missing)}")
    options = subset.Options()
    options.flavor = "woff2"
    # The grid draws single cells: no hinting, no ligatures, no other layout features.
    options.hinting = False
    options.layout_features = []
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in wanted])
    subsetter.subset(font)
    font.flavor = "woff2"
    font.save(output)


if __name__ == "__main__":
    main()
