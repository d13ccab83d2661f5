#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Velora Station desktop program.
# The station folder (settings, database, logs) is ~/.local/share/velora-station,
# the one velora-cli takes without --app-dir, unless APP_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"

app_dir="${APP_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/velora-station}"
mkdir -p "$app_dir"
exec "$BUILD_DIR/src/app/velora-station" --app-dir "$app_dir" "$@"
