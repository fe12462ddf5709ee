#!/bin/bash
# Installs the Debian 12 packages the suite builds, runs and tests with (only the missing ones).
# With --tests also those only the tests use: an X server without a screen and a small window
# manager, for the window placement test, shellcheck for the generated backup scripts and
# python3, whose csv module reads the text export back.
#
# A Firebird server that was installed before this script ran is never stopped, disabled or
# reconfigured: on a practice machine it may serve the practice. Only when this run itself
# installs the server package does it stop and disable the new service again: the tests run
# their own loopback server and local mode uses the embedded engine.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  libhidapi-dev libxlsxwriter-dev libminizip-dev libgtest-dev libgmock-dev googletest
  fonts-dejavu-core fonts-liberation qt6-image-formats-plugins qt6-translations-l10n poppler-utils libxml2-utils unzip
  clang libclang-rt-14-dev
)
if [ "${1:-}" = --tests ]; then
  PACKAGES+=(xvfb twm shellcheck python3)
fi
# The package that brings the system server's service, and that service.
SERVER_PACKAGE=firebird3.0-server
SERVER_SERVICE=firebird3.0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

# Decided before anything is installed: was the server there already?
server_is_new=no
installed "$SERVER_PACKAGE" || server_is_new=yes

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

# The service this run has just brought (and the package started) is not needed by the suite.
# Without systemd (a container) the package's init script started it: it is stopped and
# disabled through the init script's own tools.
if [ "$server_is_new" = yes ]; then
  if command -v systemctl >/dev/null && $SUDO systemctl disable --now "$SERVER_SERVICE" 2>/dev/null; then
    :
  else
    if command -v service >/dev/null; then
      $SUDO service "$SERVER_SERVICE" stop || true
    elif command -v invoke-rc.d >/dev/null; then
      $SUDO invoke-rc.d "$SERVER_SERVICE" stop || true
    fi
    if command -v update-rc.d >/dev/null; then
      $SUDO update-rc.d "$SERVER_SERVICE" disable >/dev/null 2>&1 || true
    fi
  fi
fi
