#!/usr/bin/env bash
# Installs what is missing, builds, puts Velora Station into the desktop's
# application menu (scripts/install-desktop-entry.sh), and starts the desktop program.
# The station folder (settings, database, logs) is ~/.local/share/velora-station,
# the one velora-cli takes without --app-dir, unless APP_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"

app_dir="${APP_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/velora-station}"
mkdir -p "$app_dir"
# The application menu gets an entry with the station's icon (VELORA_NO_DESKTOP_ENTRY=1 skips it).
if [ -z "${VELORA_NO_DESKTOP_ENTRY:-}" ]; then
  bash scripts/install-desktop-entry.sh "$BUILD_DIR/src/app/velora-station" "$app_dir" ||
    echo "run.sh: the desktop entry could not be installed; the program starts anyway" >&2
fi
exec "$BUILD_DIR/src/app/velora-station" --app-dir "$app_dir" "$@"
