#!/bin/bash
# Starts the quiz in xterm at its defaults on a private Xvfb display and waits, screenshot
# after screenshot, until question 1 shows the PC's exact colours: the title bar red (aa0000)
# on light grey (aaaaaa), the body on blue (0000aa), the heading bright white (ffffff). xterm's
# own eight colours (blue 0000ee, grey e5e5e5) never pass.
set -euo pipefail

program=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until a command succeeds, looking again every tenth of a second, for at most the
# given number of seconds.
await() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  until "$@"; do
    tries=$((tries - 1))
    if ((tries <= 0)); then return 1; fi
    sleep 0.1
  done
}

# A display of the test's own, far above the first free ones that other X servers take
# (Xvfb -displayfd from :0, xvfb-run -a from :99): on a machine where other test runs start
# their servers at the same time, a server on the first free display was seen to lose its
# socket and lock while it ran. Another number if this one is taken; -noreset, so that a
# client's leaving does not reset the server.
answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }
ended() { ! kill -0 "$1" 2>/dev/null; }
for attempt in 1 2 3 4 5; do
  export DISPLAY=":$((300 + RANDOM % 700))"
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
  xvfb=$!
  await 20 eval 'answers || ended $xvfb' || { echo "Xvfb on $DISPLAY did not start"; cat "$work/xvfb.log"; exit 1; }
  ended "$xvfb" || break
  wait "$xvfb" 2>/dev/null || true
  ((attempt < 5)) || { echo "no free display for Xvfb"; cat "$work/xvfb.log"; exit 1; }
done
pids+=("$xvfb")

# xterm at its defaults: its own terminal type, no COLORTERM, no NO_COLOR; no scroll bar and
# no inner border, so that the window is the grid.
env -u COLORTERM -u NO_COLOR xterm -tn xterm +sb -b 0 -geometry 80x25+0+0 -title veldran-xterm \
  -e "$program" 2>"$work/xterm.log" &
pids+=($!)
window=""
find_window() { window=$(xdotool search --name '^veldran-xterm$' 2>/dev/null | head -n1); [[ -n $window ]]; }
await 30 find_window ||
  { echo "no xterm window on $DISPLAY"; cat "$work/xterm.log" "$work/xvfb.log"; exit 1; }

# The most frequent colour of a band of the grid's rows (first, last; from 1), and whether a
# colour occurs in it at all.
band() {
  local first=$1 last=$2
  local height=$(( $(identify -format %h "$work/shot.png") ))
  local width=$(( $(identify -format %w "$work/shot.png") ))
  local top=$(( height * (first - 1) / 25 )) bottom=$(( height * last / 25 ))
  convert "$work/shot.png" -crop "${width}x$((bottom - top))+0+${top}" +repage \
    -format %c histogram:info:- | sort -rn
}
dominant() { band "$1" "$2" | head -n1 | grep -oiE '#[0-9a-f]{6}' | head -n1 | tr a-f A-F; }
holds() { band "$1" "$2" | grep -qi "#$3"; }

shows_exact_colours() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  [[ $(dominant 1 1) == "#AAAAAA" ]] && holds 1 1 AA0000 &&
    [[ $(dominant 3 7) == "#0000AA" ]] && [[ $(dominant 8 8) == "#0000AA" ]] &&
    holds 8 8 FFFFFF && holds 3 7 AAAAAA
}

if ! await 60 shows_exact_colours; then
  echo "question 1 never showed the PC colours; last screenshot's bands:"
  for rows in "1 1" "3 7" "8 8"; do echo "rows $rows:"; band $rows | head -n4; done
  cat "$work/xterm.log"
  exit 1
fi
echo "xterm at TERM=xterm shows the title bar, the body and the heading in the PC's colours"
