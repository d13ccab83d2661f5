#!/usr/bin/env bash
# Builds the Debian package from the plain build tree (scripts/test.sh leaves
# it up to date), installs it with apt-get, checks that the programs run from
# /usr/bin and that the completion, the service unit and the service's user
# and folder are in place, and removes the package again
# (VELORA_KEEP_PACKAGE=1 keeps it). Needs root, or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# cpack reads the programs' libraries with dpkg-shlibdeps (dpkg-dev) and file.
for tool in dpkg-shlibdeps:dpkg-dev file:file; do
  command -v "${tool%%:*}" >/dev/null || $SUDO apt-get install -y --no-install-recommends "${tool##*:}"
done

# Only what the package holds (up to date after scripts/test.sh).
cmake --build "$BUILD_DIR" --target velora-station velora-cli velora-cli-completion >/dev/null
rm -f "$BUILD_DIR"/velora-station_*.deb
if ! (cd "$BUILD_DIR" && cpack -G DEB >cpack.log 2>&1); then
  cat "$BUILD_DIR/cpack.log" >&2
  echo "package-smoke: cpack failed" >&2
  exit 1
fi
deb="$(ls "$BUILD_DIR"/velora-station_*.deb)"
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
echo "package-smoke: built $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends

if [ "${VELORA_KEEP_PACKAGE:-0}" != "1" ]; then
  trap '$SUDO apt-get remove -y -qq velora-station >/dev/null || true' EXIT
fi
# The lists may be missing or old when a dependency is not installed yet.
if ! $SUDO apt-get install -y -qq --no-install-recommends "$deb" >/dev/null; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
fi

fail() { echo "package-smoke: $*" >&2; exit 1; }
version="$(/usr/bin/velora-cli --version)" || fail "/usr/bin/velora-cli --version failed"
[[ "$version" == "velora-cli $(dpkg-deb --field "$deb" Version)" ]] || fail "velora-cli --version says '$version'"
/usr/bin/velora-station --version >/dev/null || fail "/usr/bin/velora-station --version failed"
completion=/usr/share/bash-completion/completions/velora-cli
[ -s "$completion" ] || fail "$completion is missing"
bash -c "source $completion && complete -p velora-cli" >/dev/null || fail "$completion does not load"
unit="$(dpkg -L velora-station | grep '/systemd/system/velora-serve.service$')" || fail "the service unit is missing"
[ -f "$unit" ] || fail "$unit is missing"
[ -f /usr/share/velora-station/lang/English.ini ] || fail "the language files are missing"
[ -f /usr/share/applications/velora-station.desktop ] || fail "the desktop entry is missing"
getent passwd velora-station >/dev/null || fail "the user velora-station is missing"
[ "$(stat -c '%U %a' /var/lib/velora-station)" = "velora-station 700" ] || fail "/var/lib/velora-station is not velora-station's alone"
# The service's user works on its folder as the unit runs it.
if [ "$(id -u)" -eq 0 ]; then
  runuser -u velora-station -- /usr/bin/velora-cli --app-dir /var/lib/velora-station terminal list >/dev/null \
    || fail "velora-cli cannot work on /var/lib/velora-station as velora-station"
  [ -f /var/lib/velora-station/English.ini ] \
    || fail "velora-cli did not find its language files under /usr/share/velora-station/lang"
fi
echo "package-smoke: $(basename "$deb") installs; velora-cli, velora-station, the completion and the service unit are in place"
