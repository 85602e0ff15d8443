#!/usr/bin/env python3
"""Lists the tests a run skipped, each with the reason it gave, from CTest's JUnit reports.

Usage: skipped-tests.py REPORT.xml...

A test skipped for want of something (root, a checkout, a program) says why in its output: a
shell test on a line of its own that begins with "SKIPPED:", a GoogleTest test in the lines
after GTEST_SKIP's "Skipped". CTest keeps that output only in its reports, not on the screen.
"""
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    lines = output.splitlines()
    for line in lines:
        if line.startswith("SKIPPED:"):
            return line[len("SKIPPED:"):].strip()
    for index, line in enumerate(lines):
        if line.endswith(": Skipped"):
            told = []
            for following in lines[index + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                told.append(following.strip())
            return " ".join(part for part in told if part) or "(no reason given)"
    return "(no reason given)"


def main(reports):
    skipped = {}
    for report in reports:
        try:
            cases = ElementTree.parse(report).getroot().iter("testcase")
        except (OSError, ElementTree.ParseError) as error:
            print(f"{report}: {error}", file=sys.stderr)
            continue
        for case in cases:
            if case.find("skipped") is not None:
                skipped[case.get("name")] = reason(case.findtext("system-out") or "")
    if skipped:
        print(f"Skipped, {len(skipped)} in all, each with the reason it gave:")
        for name, why in sorted(skipped.items()):
            print(f"  {name}: {why}")


if __name__ == "__main__":
    main(sys.argv[1:])
