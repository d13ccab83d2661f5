#!/usr/bin/env bash
# Installs what is missing, starts a PostgreSQL server on the loopback for the
# database tests, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

VELORA_EXTRA_PACKAGES="postgresql" bash scripts/install-deps.sh
bash scripts/build.sh
if [ "${VELORA_SANITIZE:-0}" = "1" ]; then BUILD_DIR="${BUILD_DIR:-build-sanitize}"; else BUILD_DIR="${BUILD_DIR:-build}"; fi

# The database tests run against SQLite and, with this, PostgreSQL too.
if [ "$(id -u)" -eq 0 ] && command -v pg_createcluster >/dev/null; then
  eval "$(bash scripts/start-postgres.sh)"
fi

cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2 --timeout 600

# The fuzz entries, each for a bounded time (FUZZ_SECONDS, default 45 s).
bash "$OLDPWD/scripts/fuzz.sh"
