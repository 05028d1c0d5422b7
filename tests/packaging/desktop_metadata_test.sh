#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metadata, and fails on any remark of either
# validator, pedantic ones included.
# Usage: desktop_metadata_test.sh DESKTOP_ENTRY METAINFO
set -euo pipefail
entry=$1 metainfo=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "no $tool (scripts/install-packages.sh installs it)"
done

remarks=$(desktop-file-validate "$entry" 2>&1) || fail "$remarks"
[[ -z $remarks ]] || fail "$remarks"

remarks=$(appstreamcli validate --no-net --pedantic --explain "$metainfo" 2>&1) || fail "$remarks"
if grep -qE '^[EWIP]: ' <<<"$remarks"; then fail "$remarks"; fi
echo "$entry and $metainfo are valid"
