#!/usr/bin/env bash
# The kernel log around the command-line tests: `record FILE` keeps the log as it is, `check FILE`
# fails on any later line that names one of the suite's programs, such as a fault the kernel
# logged. Where dmesg cannot be read, both say so and skip (status 77).
set -euo pipefail
mode=$1 kept=$2

log=$(dmesg 2>/dev/null) || { echo "dmesg cannot be read here"; exit 77; }
case $mode in
  record)
    printf '%s\n' "$log" >"$kept"
    ;;
  check)
    [[ -f $kept ]] || { echo "no log was recorded before the tests"; exit 77; }
    # A process is logged as its name (at most 15 characters) and its number: trellion-cli[1234].
    new=$(printf '%s\n' "$log" | grep -vxF -f "$kept" | grep -E '(trellion[^ []*|[a-z_]+_tests)\[[0-9]+\]' || true)
    if [[ -n $new ]]; then
      echo "FAIL: the kernel logged during the tests:" >&2
      echo "$new" >&2
      exit 1
    fi
    echo "the kernel logged nothing of the suite's programs"
    ;;
  *)
    echo "usage: kernel_log_test.sh record|check FILE" >&2
    exit 2
    ;;
esac
