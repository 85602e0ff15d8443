#!/usr/bin/env bash
# The README's pictures are the screens the program shows now: made again into a fresh
# folder, they are byte for byte the committed ones, and they are well-formed SVG.
set -euo pipefail
tool=$1
committed=$2
fresh=$(mktemp -d /tmp/veldran-screens.XXXXXX)
trap 'rm -rf "$fresh"' EXIT

"$tool" "$fresh"
status=0
for picture in question-1 question-7 score-page farewell; do
  if ! cmp -s "$committed/$picture.svg" "$fresh/$picture.svg"; then
    echo "docs/screens/$picture.svg is not what the program shows now:"
    diff -u "$committed/$picture.svg" "$fresh/$picture.svg" | head -40 || true
    status=1
  fi
  if ! xmllint --noout "$fresh/$picture.svg"; then
    echo "$picture.svg is not well-formed XML"
    status=1
  fi
done
made=$(cd "$fresh" && ls | tr '\n' ' ')
if [[ $made != "farewell.svg question-1.svg question-7.svg score-page.svg " ]]; then
  echo "the tool made other pictures than the README's: $made"
  status=1
fi
if [[ $status -ne 0 ]]; then
  echo "Make them again with: $tool docs/screens"
  exit 1
fi
echo "the pictures are up to date"
