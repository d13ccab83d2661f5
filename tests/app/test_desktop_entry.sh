#!/usr/bin/env bash
# The desktop entry and icon that run.sh installs: into a throw-away
# XDG_DATA_HOME, for a program and a station folder whose paths hold spaces
# and characters the entry must escape.
set -euo pipefail
source_dir="${1:?the source folder}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/my programs"
printf '#!/bin/sh\n' >"$work/my programs/velora-station"
chmod +x "$work/my programs/velora-station"
XDG_DATA_HOME="$work/data" bash "$source_dir/scripts/install-desktop-entry.sh" \
  "$work/my programs/velora-station" "$work/station \$1 \"x\" 100%" 2>/dev/null

entry="$work/data/applications/velora-station.desktop"
icon="$work/data/icons/hicolor/scalable/apps/velora-station.svg"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$icon" ] || fail "no icon"
grep -q '<svg' "$icon" || fail "the icon is no SVG"
grep -qx 'Type=Application' "$entry" || fail "no Type line"
grep -qx 'Icon=velora-station' "$entry" || fail "no Icon line"
grep -qx "TryExec=$work/my programs/velora-station" "$entry" || fail "TryExec: $(grep TryExec "$entry")"
expected="Exec=\"$work/my programs/velora-station\" --app-dir \"$work/station \\\\\$1 \\\\\"x\\\\\" 100%%\""
grep -qxF "$expected" "$entry" || fail "Exec: $(grep '^Exec' "$entry") instead of $expected"
if grep -q '@' "$entry"; then fail "a placeholder is left: $(grep '@' "$entry")"; fi
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
fi
echo "PASS"
