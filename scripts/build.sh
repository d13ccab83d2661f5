#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build). VELORA_SANITIZE=1 builds
# with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize,
# without the benchmarks (their timings mean nothing there).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VELORA_SANITIZE:-0}" = "1" ]; then
  BUILD_DIR="${BUILD_DIR:-build-sanitize}"
  extra=(-DVELORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DVELORA_BUILD_BENCH=OFF)
else
  BUILD_DIR="${BUILD_DIR:-build}"
  extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
