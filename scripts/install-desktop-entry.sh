#!/usr/bin/env bash
# Puts Velora Station into the desktop's application menu for this user: a
# desktop entry that starts the built program on a station folder, and the
# station's icon. run.sh calls it; nothing here needs root.
#
#   bash scripts/install-desktop-entry.sh PROGRAM [STATION_FOLDER]
#
# PROGRAM is the built velora-station; STATION_FOLDER is passed as --app-dir
# (default: the program's own default, ~/.local/share/velora-station).
# The files go under XDG_DATA_HOME (~/.local/share): applications/velora-station.desktop
# and icons/hicolor/scalable/apps/velora-station.svg.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:?the built velora-station, e.g. build/src/app/velora-station}")"
app_dir="${2:-}"
data="${XDG_DATA_HOME:-$HOME/.local/share}"

# A desktop entry's Exec line: each argument in double quotes, with ", `, $ and \
# escaped by a backslash inside them, that backslash doubled for the entry's own
# string escapes, and % written twice.
quote() {
  local s="$1" out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c="${s:i:1}"
    case "$c" in
      '"' | '`' | '$') out+='\\'"$c" ;;
      '\') out+='\\\\' ;;
      '%') out+='%%' ;;
      *) out+="$c" ;;
    esac
  done
  printf '"%s"' "$out"
}

exec_line="$(quote "$program")"
[ -n "$app_dir" ] && exec_line="$exec_line --app-dir $(quote "$(realpath -m "$app_dir")")"

mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps"
install -m 0644 "$here/src/app/station/velora-station.svg" "$data/icons/hicolor/scalable/apps/velora-station.svg"
entry="$data/applications/velora-station.desktop"
# TryExec takes the path as it is (no quoting there). The replacements are quoted,
# so that nothing in them is taken for a pattern.
template="$(cat "$here/src/app/station/velora-station.desktop.in")"
template="${template//@EXEC@/"$exec_line"}"
template="${template//@TRY_EXEC@/"$program"}"
printf '%s\n' "$template" >"$entry.tmp"
chmod 0644 "$entry.tmp"
mv "$entry.tmp" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/index.theme" ]; then
  gtk-update-icon-cache -q "$data/icons/hicolor" || true
fi
echo "desktop entry: $entry" >&2
