#!/usr/bin/env bash
# Drives a Trellion window on a real X server, the one in DISPLAY (run it under xvfb-run): checks
# the empty grid, types 4 into the memory size, clicks "Graph!" and checks that the graph on
# screen shows all six series colours, then clicks "Exit" and expects the program to end with 0.
#
# Usage: xvfb_graph_test.sh PROGRAM WORK_DIR XDOTOOL IMPORT CONVERT [IA32_PROBE]
# Given IA32_PROBE, the caption after the run must name the kernels the probe's answer implies:
# "Trellion" where 32-bit code runs, "Trellion (x86-64 kernels)" elsewhere.
set -euo pipefail
program=$1 work=$2 xdotool=$3 import=$4 convert=$5 probe=${6:-}

unset QT_QPA_PLATFORM
mkdir -p "$work"
log="$work/program.log"

expect_caption=""
if [[ -n $probe ]]; then
  expect_caption="Trellion"
  "$probe" || expect_caption="Trellion (x86-64 kernels)"
fi

source "$(dirname "$0")/xvfb_support.sh"
: >"$log"
wait_for 300 display_answers || fail "no X server answers on display ${DISPLAY:-(none)}"

visible_windows() { "$xdotool" search --onlyvisible --name '^Trellion' 2>/dev/null || true; }
window=""
window_shown() {
  window=$(visible_windows | head -n 1)
  [[ -n $window ]]
}

# Window coordinates, from the form's layout.
click() { "$xdotool" mousemove --sync --window "$window" "$1" "$2" click 1; }
spin_field=(120 221)
graph_button=(253 220)
exit_button=(475 220)

# The distinct colours in the graph, the window's top 513 × 201 pixels, one "#RRGGBB" per line.
graph_colours() {
  "$import" -window "$window" "$work/screen.png" 2>/dev/null || return 1
  "$convert" "$work/screen.png" -crop 513x201+0+0 +repage -unique-colors txt:- 2>/dev/null |
    grep -o '#[0-9A-F]\{6\}'
}
empty_grid_shown() { [[ $(graph_colours | sort | tr '\n' ' ') == "#FF0000 #FFFFFF " ]]; }
# Lime, green, blue, black, yellow and aqua, as red-green-blue.
series_colours=(00FF00 008000 0000FF 000000 FFFF00 00FFFF)
all_series_shown() {
  local colours
  colours=$(graph_colours) || return 1
  for colour in "${series_colours[@]}"; do
    grep -q "#$colour" <<<"$colours" || return 1
  done
}
program_ended() {
  local state
  state=$(ps -o stat= -p "$pid" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}

# A program the server refused at its start is started again, a few times; any other end fails.
pid=""
trap 'kill "$pid" 2>/dev/null || true' EXIT
window_shown_or_program_ended() { window_shown || program_ended; }
for attempt in 1 2 3; do
  "$program" >"$log" 2>&1 &
  pid=$!
  wait_for 300 window_shown_or_program_ended || fail "the window did not appear"
  [[ -n $window ]] && break
  grep -q "could not connect to display" "$log" || fail "the program ended before its window appeared"
  echo "attempt $attempt: the server refused the program; starting it again"
  wait "$pid" || true
  sleep 1
done
[[ -n $window ]] || fail "the server refused the program three times"
wait_for 300 empty_grid_shown || fail "the window does not show the empty grid: $(graph_colours)"

"$xdotool" windowfocus --sync "$window"
click "${spin_field[@]}"
"$xdotool" key --clearmodifiers ctrl+a
"$xdotool" type --delay 50 4
click "${graph_button[@]}"

wait_for 600 all_series_shown || fail "the graph lacks series colours: $(graph_colours | tr '\n' ' ')"
echo "all six series are on screen"
if [[ -n $expect_caption ]]; then
  caption=$("$xdotool" getwindowname "$window")
  [[ $caption == "$expect_caption" ]] || fail "the caption is \"$caption\", not \"$expect_caption\""
  echo "the caption reads \"$caption\""
fi

click "${exit_button[@]}"
wait_for 300 program_ended || fail "\"Exit\" did not end the program"
status=0
wait "$pid" || status=$?
trap - EXIT
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "\"Exit\" ended the program"
