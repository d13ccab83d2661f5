#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
if [ "${VELORA_SANITIZE:-0}" = "1" ]; then BUILD_DIR="${BUILD_DIR:-build-sanitize}"; else BUILD_DIR="${BUILD_DIR:-build}"; fi
cd "$BUILD_DIR"
ctest --output-on-failure --parallel 2 --timeout 600
