#!/usr/bin/env bash
# Drives the explorer on a real X server, the one in DISPLAY (run it under xvfb-run): opens a run
# from the command line, checks that its curves are on screen and that the caption names the
# file, rests the pointer on a plot and checks that a read-out appears there, drags along the size
# axis and checks that the chart zooms, then double-clicks and checks that the first picture is
# back pixel for pixel.
#
# Usage: xvfb_explorer_test.sh PROGRAM WORK_DIR XDOTOOL IMPORT CONVERT RUN_FILE
set -euo pipefail
program=$1 work=$2 xdotool=$3 import=$4 convert=$5 run_file=$6

unset QT_QPA_PLATFORM
log="$work/program.log"
source "$(dirname "$0")/xvfb_support.sh"
begin_x_test

window=""
window_shown() {
  window=$("$xdotool" search --onlyvisible --name '^Trellion explorer' 2>/dev/null | head -n 1 || true)
  [[ -n $window ]]
}

pid=""
trap 'kill "$pid" 2>/dev/null || true' EXIT
"$program" --explore "$run_file" >"$log" 2>&1 &
pid=$!
wait_for 300 window_shown || fail "the explorer did not appear"
"$xdotool" windowsize --sync "$window" 1280 800
"$xdotool" windowmove --sync "$window" 0 0
# A click gives the chart the keyboard's focus, whose frame every later picture shows; then off
# the chart, on the run controls below it, so that the first picture has no read-out.
"$xdotool" mousemove --sync --window "$window" 200 250 click 1
"$xdotool" mousemove --sync --window "$window" 1270 790

shot() { "$import" -window "$window" "$work/$1.png" 2>/dev/null; }
# Two screenshots alike in every pixel.
same() {
  local largest
  largest=$("$convert" "$work/$1.png" "$work/$2.png" -compose difference -composite \
    -format '%[fx:maxima]' info: 2>/dev/null) || return 1
  [[ $largest == 0 ]]
}
# The first run's colour, as red-green-blue.
first_run_colour=0004E0
curves_shown() {
  shot first || return 1
  local colours
  colours=$("$convert" "$work/first.png" -unique-colors txt:- 2>/dev/null) || return 1
  grep -q "#$first_run_colour" <<<"$colours"
}
wait_for 300 curves_shown || fail "the run's curves are not on screen"
name=$(basename "$run_file")
caption=$("$xdotool" getwindowname "$window")
[[ $caption == *"$name"* ]] || fail "the caption \"$caption\" does not name $name"
echo "the explorer shows $name"

# Waits until the picture stops changing, then keeps it as $1.
settled_shot() {
  shot "$1.a" && sleep 0.3 && shot "$1.b" && same "$1.a" "$1.b" && cp "$work/$1.b.png" "$work/$1.png"
}
wait_for 100 settled_shot first || fail "the picture does not settle"

# The chart's top-left plot: the pointer rests inside it, the drag runs along it.
"$xdotool" mousemove --sync --window "$window" 200 250
sleep 0.5
settled_shot pointed || fail "the picture does not settle with the pointer on it"
same first pointed && fail "no read-out appeared where the pointer rests"
# The read-out box is drawn beside the pointer: the pixels around it changed.
"$convert" "$work/first.png" "$work/pointed.png" -compose difference -composite \
  -crop 240x200+100+150 +repage -format '%[fx:maxima]' info: >"$work/difference.txt"
[[ $(cat "$work/difference.txt") != 0 ]] || fail "the read-out is not near the pointer"
echo "a read-out appears where the pointer rests"

"$xdotool" mousemove --sync --window "$window" 120 250 mousedown 1
"$xdotool" mousemove --sync --window "$window" 220 250
"$xdotool" mousemove --sync --window "$window" 320 250 mouseup 1
"$xdotool" mousemove --sync --window "$window" 1270 790
wait_for 50 settled_shot zoomed || fail "the zoomed picture does not settle"
same first zoomed && fail "a drag along the size axis did not zoom"
echo "a drag zooms"

"$xdotool" mousemove --sync --window "$window" 200 250 click --repeat 2 --delay 80 1
"$xdotool" mousemove --sync --window "$window" 1270 790
wait_for 50 settled_shot restored || fail "the restored picture does not settle"
same first restored || fail "a double-click did not restore the first picture"
echo "a double-click restores the first picture exactly"

kill "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT
