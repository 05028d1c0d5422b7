#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks that the program, its desktop entry and its
# icon land where desktops look for them, and that the entry starts the program with that icon.
# Usage: install_layout_test.sh CMAKE BUILD_DIR PREFIX
set -euo pipefail
cmake=$1 build=$2 prefix=$3

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

program="$prefix/bin/trellion"
entry="$prefix/share/applications/trellion.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/trellion.svg"

[[ -x $program ]] || fail "no program at $program"
[[ -f $entry ]] || fail "no desktop entry at $entry"
[[ -f $icon ]] || fail "no icon at $icon"
grep -qx 'Exec=trellion %F' "$entry" || fail "the desktop entry does not start trellion"
grep -qx 'Exec=trellion --explore %F' "$entry" || fail "the desktop entry does not offer the explorer"
grep -qx 'Icon=trellion' "$entry" || fail "the desktop entry does not name the icon"
grep -qx 'Type=Application' "$entry" || fail "the desktop entry is not an application"
grep -q '<svg ' "$icon" || fail "the icon is not an SVG picture"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
echo "installed: $program, $entry, $icon"
