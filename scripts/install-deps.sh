#!/usr/bin/env bash
# Installs the Debian 12 packages Velora Station builds and runs with.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6-psql libsodium-dev libespeak-ng-dev espeak-ng-data
  fonts-wqy-microhei
  libxlsxwriter-dev python3-openpyxl libreoffice-calc-nogui
  libsqlite3-dev  # the SQLite library under the Qt driver, used directly for record inserts, queries and the summary
  qt6-multimedia-dev  # the camera dialog (optional: built without it, the dialog says so)
  poppler-utils  # the tests turn the attendance report PDF into images with pdftoppm
  sqlite3  # the record and export benchmarks time their queries against the sqlite3 shell
  qt6-httpserver-dev qt6-websockets-dev  # the HTTP API of velora-cli serve --http (the server's CMake package needs both)
  python3-yaml  # the build turns docs/openapi.yaml into the JSON the API serves
  dpkg-dev file  # cpack -G DEB reads the programs' libraries with them (scripts/package-smoke.sh)
)

# Callers may ask for more (the tests want a PostgreSQL server).
read -r -a extra <<< "${VELORA_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
