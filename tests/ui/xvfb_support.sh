# What the X server tests share; sourced by them, with $log (the program's output) and $work set.

fail() {
  echo "FAIL: $*" >&2
  cat "$log" >&2
  if [[ -s $work/server.log ]]; then
    echo "The X server's messages (this and earlier runs):" >&2
    tail -n 40 "$work/server.log" >&2
  fi
  exit 1
}

# Waits up to $1 tenths of a second for the command in the remaining arguments to succeed.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The programs give up at once where no server answers, so the server is waited for first.
display_answers() { "$xdotool" getdisplaygeometry >/dev/null 2>&1; }

# Starts a test: the folder and an empty log of the program's output, and a server that answers.
begin_x_test() {
  mkdir -p "$work"
  : >"$log"
  wait_for 300 display_answers || fail "no X server answers on display ${DISPLAY:-(none)}"
}
