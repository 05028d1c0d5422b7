#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metadata, and fails on any remark of either
# validator, pedantic ones included.
# Usage: desktop_metadata_test.sh DESKTOP_ENTRY METAINFO
set -euo pipefail
entry=$1 metainfo=$2

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: no $tool (scripts/install-packages.sh installs it)" >&2; exit 1; }
done

remarks=$(desktop-file-validate "$entry" 2>&1) || { echo "$remarks" >&2; exit 1; }
[[ -z $remarks ]] || { echo "FAIL: $remarks" >&2; exit 1; }

remarks=$(appstreamcli validate --no-net --pedantic --explain "$metainfo" 2>&1) || { echo "$remarks" >&2; exit 1; }
if grep -qE '^[EWIP]: ' <<<"$remarks"; then
  echo "FAIL: $remarks" >&2
  exit 1
fi
echo "$entry and $metainfo are valid"
