#!/usr/bin/env bash
# Builds Trellion and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target trellion trellion-cli

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Start Trellion from a desktop session, or under a virtual X server:" >&2
  echo "  xvfb-run -a build/ui/trellion" >&2
  echo "Measuring without a display: build/cli/trellion-cli measure --help" >&2
  exit 1
fi
exec build/ui/trellion "$@"
