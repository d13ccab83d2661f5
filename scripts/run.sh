#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velora Station.
#
# The desktop window is not built yet: for now this starts the simulated
# terminal on TCP port 5010 with 100 records and lets velora-cli talk to it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"

app_dir="${APP_DIR:-$HOME/.local/share/velora-station}"
mkdir -p "$app_dir"
"$BUILD_DIR/tools/terminal-sim/velora-terminal-sim" --tcp 5010 --records 100 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.5
"$BUILD_DIR/src/app/velora-cli" probe --app-dir "$app_dir" --link 1 --address 127.0.0.1 --id 1
echo "Communication log: $app_dir/Log/"
