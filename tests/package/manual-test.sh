#!/usr/bin/env bash
# The manual page passes mandoc's lint at the warning level without a word, and names the
# version of the build in its title line.
set -euo pipefail
manual=$1
version=$2

lint=$(mandoc -T lint -W warning "$manual" 2>&1) || true
if [[ -n $lint ]]; then
  echo "mandoc finds fault with $manual:"
  echo "$lint"
  exit 1
fi
if ! grep -qE "^\.TH VELDRAN(-KEYTEST)? 6 .* \"veldran $version\" " "$manual"; then
  echo "the title line of $manual does not name veldran $version:"
  grep '^\.TH' "$manual" || true
  exit 1
fi
# groff, which man uses, renders it without a warning too.
warnings=$(groff -ww -man -Tutf8 -z "$manual" 2>&1)
if [[ -n $warnings ]]; then
  echo "groff warns about $manual:"
  echo "$warnings"
  exit 1
fi
echo "the manual is clean"
