#!/usr/bin/env bash
# Drives the program on a real X server, the one in DISPLAY (run it under xvfb-run), as a user
# meets its messages and its windows' close, first without a window manager, then under one:
# - a message's OK, for a file that cannot be read before one that can, leaves the program going
#   and the next file shown;
# - a ninth file dropped from another program on the explorer showing eight, and a jump run opened
#   through the Open dialog beside a sweep, are refused in a message whose OK leaves the program
#   going with every run it showed;
# - Ctrl+W, or the window manager's close (Alt+F4), on the explorer alone ends the program;
# - closing the explorer during a run asks first: "Keep measuring" keeps the run going, "Stop and
#   close" ends the program;
# - from the main window, the explorer opened on its run, then closed, leaves the main window
#   going, whose close then ends the program.
# Screenshots of each step are kept in WORK_DIR.
#
# Usage: xvfb_nothing_lost_test.sh PROGRAM WORK_DIR XDOTOOL IMPORT CONVERT WINDOW_MANAGER
#        DRAG_SOURCE SWEEP_FILE LINEAR_FILE JUMPS_FILE
set -euo pipefail
program=$1 work=$2 xdotool=$3 import=$4 convert=$5 window_manager=$6 drag_source=$7
sweep_file=$8 linear_file=$9 jumps_file=${10}

unset QT_QPA_PLATFORM
log="$work/program.log"
source "$(dirname "$0")/xvfb_support.sh"
begin_x_test

corrupt="$work/corrupt.json"
printf '{ "this is": not a report\n' >"$corrupt"

# Eight sweeps under names of their own, so that the caption names each run shown, and a ninth.
sweeps=()
for n in 1 2 3 4 5 6 7 8 9; do
  cp "$sweep_file" "$work/sweep-$n.csv"
  sweeps+=("$work/sweep-$n.csv")
done

pid=""
manager_pid=""
source_pid=""
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null
  [[ -n $manager_pid ]] && kill "$manager_pid" 2>/dev/null
  [[ -n $source_pid ]] && kill "$source_pid" 2>/dev/null
  true
}
trap cleanup EXIT

start() {
  "$program" "$@" >>"$log" 2>&1 &
  pid=$!
}
program_ended() {
  local state
  state=$(ps -o stat= -p "$pid" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}
program_going() { ! program_ended; }
# Waits for the program to end, and fails unless it ended with status 0.
expect_end() {
  wait_for 300 program_ended || fail "$1: the program is still running"
  local status=0
  wait "$pid" || status=$?
  [[ $status == 0 ]] || fail "$1: the program ended with status $status"
  pid=""
}

# The first visible window whose caption matches $1, into $window.
window=""
find_window() {
  window=$("$xdotool" search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
  [[ -n $window ]]
}
no_window() { ! find_window "$1"; }
explorer='^Trellion explorer'
main_window='^Trellion( \(|$| —)'
# Messages and questions carry the program's name alone.
message='^Trellion$'

# Keys go to the window with the input focus: set by hand without a window manager, by activating
# the window under one.
managed=false
press() {
  local target=$1
  shift
  if $managed; then
    "$xdotool" windowactivate --sync "$target" 2>/dev/null || true
  else
    "$xdotool" windowfocus --sync "$target"
  fi
  sleep 0.3
  "$xdotool" key --clearmodifiers "$@"
}
shot() { "$import" -window "$window" "$work/$1.png" 2>/dev/null || true; }
caption_of() { "$xdotool" getwindowname "$1" 2>/dev/null || true; }

# OK on the message shown: the message goes, the program and its explorer stay. $1 names the step.
ok_on_message() {
  local step=$1
  shot "$step-message"
  press "$window" Return
  wait_for 100 no_window "$message" || fail "$step: the message stays after OK"
  sleep 1
  program_going || fail "$step: OK on the message ended the program"
  wait_for 100 find_window "$explorer" || fail "$step: the explorer is gone after OK"
}

# A message's OK, then the window's close: Ctrl+W, or the manager's own.
message_then_close() {
  local close_keys=$1 step=$2
  start --explore "$corrupt" "$sweep_file"
  wait_for 300 find_window "$message" || fail "$step: no message about corrupt.json"
  ok_on_message "$step"
  local name
  name=$(basename "$sweep_file")
  wait_for 100 eval '[[ $(caption_of "$window") == *"$name"* ]]' ||
    fail "$step: the file after the bad one is not shown: \"$(caption_of "$window")\""
  shot "$step-after-ok"
  echo "$step: OK on the message leaves the program going and shows $name"
  press "$window" "$close_keys"
  expect_end "$step: $close_keys on the explorer"
  echo "$step: $close_keys on the explorer alone ends the program"
}

# Whether the explorer's caption ($window's) names each of the files given, and no other.
caption_names() {
  local caption expected
  caption=$(caption_of "$window")
  expected="Trellion explorer — $(printf '%s, ' "${@##*/}")"
  [[ $caption == "${expected%, }" ]]
}

# A message about a file the explorer refuses, then its OK: the program goes on and the explorer
# still shows the files it showed. $1 names the step, the rest are the files shown.
refused_then_ok() {
  local step=$1
  shift
  wait_for 300 find_window "$message" || fail "$step: no message"
  ok_on_message "$step"
  caption_names "$@" ||
    fail "$step: the explorer does not show what it showed: \"$(caption_of "$window")\""
  shot "$step-after-ok"
}

# A ninth file dragged from another program on the explorer showing eight.
ninth_dropped() {
  local close_keys=$1 step=$2
  start --explore "${sweeps[@]:0:8}"
  wait_for 300 find_window "$explorer" || fail "$step: the explorer did not appear"
  wait_for 100 caption_names "${sweeps[@]:0:8}" ||
    fail "$step: the explorer does not show the eight sweeps: \"$(caption_of "$window")\""
  local shown=$window
  eval "$("$xdotool" getwindowgeometry --shell "$shown")"
  local drop_x=$((X + WIDTH * 2 / 5)) drop_y=$((Y + HEIGHT / 2))
  "$drag_source" "${sweeps[8]}" >"$work/drag-source.out" 2>>"$log" &
  source_pid=$!
  wait_for 300 find_window '^Drag source$' || fail "$step: the drag source did not appear"
  local source=$window
  # Beside the explorer, which opens at the screen's top left.
  "$xdotool" windowmove --sync "$source" 1420 100
  sleep 0.5
  eval "$("$xdotool" getwindowgeometry --shell "$source")"
  "$xdotool" mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  "$xdotool" mousedown 1
  sleep 0.3
  # The pointer moves in steps, as a hand would, to the middle of the chart.
  local from_x=$((X + WIDTH / 2)) from_y=$((Y + HEIGHT / 2))
  for ((i = 1; i <= 8; i++)); do
    "$xdotool" mousemove --sync $((from_x + (drop_x - from_x) * i / 8)) \
      $((from_y + (drop_y - from_y) * i / 8))
    sleep 0.1
  done
  sleep 0.3
  "$xdotool" mouseup 1
  wait_for 100 test -s "$work/drag-source.out" || fail "$step: the drag did not end"
  [[ $(<"$work/drag-source.out") == taken ]] || fail "$step: the explorer did not take the file"
  refused_then_ok "$step" "${sweeps[@]:0:8}"
  kill "$source_pid"
  wait "$source_pid" 2>/dev/null || true
  source_pid=""
  echo "$step: a ninth file dropped from another program is refused, and OK keeps all eight runs"
  press "$window" "$close_keys"
  expect_end "$step: $close_keys on the explorer"
}

# A jump run, through the Open dialog, beside a sweep.
other_form_opened() {
  local close_keys=$1 step=$2
  start --explore "$sweep_file"
  wait_for 300 find_window "$explorer" || fail "$step: the explorer did not appear"
  wait_for 100 caption_names "$sweep_file" || fail "$step: the sweep is not shown"
  local shown=$window
  press "$shown" ctrl+o
  wait_for 100 find_window '^Open runs$' || fail "$step: Ctrl+O shows no Open dialog"
  local dialog=$window
  shot "$step-open-dialog"
  press "$dialog" ctrl+a
  "$xdotool" type --delay 20 "$jumps_file"
  sleep 0.5
  "$xdotool" key Return
  # The file name's completion may take the first Return.
  if ! wait_for 30 no_window '^Open runs$'; then
    press "$dialog" Return
    wait_for 100 no_window '^Open runs$' || fail "$step: the Open dialog stays"
  fi
  window=$shown
  refused_then_ok "$step" "$sweep_file"
  echo "$step: a jump run opened beside a sweep is refused, and OK keeps the sweep"
  press "$window" "$close_keys"
  expect_end "$step: $close_keys on the explorer"
}

# Closing during a run asks; keeping the run, then stopping it.
close_during_run() {
  local close_keys=$1 step=$2
  start --explore
  wait_for 300 find_window "$explorer" || fail "$step: the explorer did not appear"
  local shown=$window
  press "$shown" ctrl+r
  sleep 2
  press "$shown" "$close_keys"
  wait_for 100 find_window "$message" || fail "$step: closing during a run did not ask"
  shot "$step-question"
  press "$window" Return
  wait_for 100 no_window "$message" || fail "$step: the question stays after Return"
  sleep 1
  program_going || fail "$step: \"Keep measuring\" ended the program"
  find_window "$explorer" || fail "$step: \"Keep measuring\" closed the explorer"
  shot "$step-kept"
  echo "$step: closing during a run asks, and \"Keep measuring\" keeps it"
  press "$shown" "$close_keys"
  wait_for 100 find_window "$message" || fail "$step: closing again did not ask"
  press "$window" alt+s
  expect_end "$step: \"Stop and close\""
  echo "$step: \"Stop and close\" stops the run and ends the program"
}

message_then_close ctrl+w plain
ninth_dropped ctrl+w plain-ninth-dropped
other_form_opened ctrl+w plain-other-form
close_during_run ctrl+w plain-run

"$window_manager" --sm-disable >"$work/window-manager.log" 2>&1 &
manager_pid=$!
manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 300 manager_running || fail "the window manager did not start"
managed=true

message_then_close alt+F4 managed
ninth_dropped alt+F4 managed-ninth-dropped
other_form_opened alt+F4 managed-other-form
close_during_run alt+F4 managed-run

# The main window's run in the explorer; the explorer's close leaves the main window.
start "$linear_file"
wait_for 300 find_window "$main_window" || fail "the main window did not appear"
main=$window
press "$main" ctrl+e
wait_for 100 find_window "$explorer" || fail "Ctrl+E did not open the explorer"
wait_for 100 eval '[[ $(caption_of "$window") == *"main window"* ]]' ||
  fail "the explorer does not show the main window's run: \"$(caption_of "$window")\""
shot managed-explorer-from-main
press "$window" alt+F4
wait_for 100 no_window "$explorer" || fail "Alt+F4 did not close the explorer"
sleep 1
program_going || fail "closing the explorer ended the program while the main window shows"
echo "managed: the explorer opened from the main window shows its run, and closes alone"
press "$main" alt+F4
expect_end "managed: Alt+F4 on the main window"
echo "managed: closing the main window ends the program"
