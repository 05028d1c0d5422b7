#!/usr/bin/env bash
# The kernel log around the command-line tests: `record FILE` keeps the log as it is, `check FILE`
# fails on any later line that names the 32-bit probe's child (trellion-ia32), such as a fault
# the kernel logged. Other programs on the machine log under names of their own. Where dmesg
# cannot be read, both say so and skip (status 77).
set -euo pipefail
mode=$1 kept=$2

log=$(dmesg 2>/dev/null) || { echo "dmesg cannot be read here"; exit 77; }
case $mode in
  record)
    printf '%s\n' "$log" >"$kept"
    ;;
  check)
    [[ -f $kept ]] || { echo "no log was recorded before the tests"; exit 77; }
    # A process is logged as its name and its number: trellion-ia32[1234].
    new=$(printf '%s\n' "$log" | grep -vxF -f "$kept" | grep -E 'trellion-ia32\[[0-9]+\]' || true)
    if [[ -n $new ]]; then
      echo "FAIL: the kernel logged during the tests:" >&2
      echo "$new" >&2
      exit 1
    fi
    echo "the kernel logged nothing of the 32-bit probe"
    ;;
  *)
    echo "usage: kernel_log_test.sh record|check FILE" >&2
    exit 2
    ;;
esac
