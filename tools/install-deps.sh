#!/bin/bash
# Installs the Debian 12 packages the suite builds, runs and tests with (only the missing ones).
# With --tests also those only the tests use: an X server without a screen and a small window
# manager, for the window placement test, shellcheck for the generated backup scripts and
# python3, whose csv module reads the text export back; and the German locale de_DE.UTF-8,
# under which the test executables run whole (a fresh Debian has only C and POSIX).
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
tests=no
if [ "${1:-}" = --tests ]; then
  tests=yes
  PACKAGES+=(xvfb twm shellcheck python3 locales)
fi
TEST_LOCALE=de_DE.UTF-8
# The list of locales to generate (another file only for this script's own tests).
LOCALE_GEN_FILE=${LOCALE_GEN_FILE:-/etc/locale.gen}
# The package that brings the system server's service, and that service.
SERVER_PACKAGE=firebird3.0-server
SERVER_SERVICE=firebird3.0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# With --tests, after the packages: the tests' locale. Its line in the list is enabled
# (uncommented, or added) and locale-gen builds what is missing, keeping the machine's others.
has_test_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }
generate_test_locale() {
  { [ "$tests" = yes ] && ! has_test_locale; } || return 0
  echo "Generating the locale $TEST_LOCALE"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please generate the locale $TEST_LOCALE as root" >&2; exit 1; }
    sudo=sudo
  fi
  local entry="$TEST_LOCALE UTF-8"
  if [ -f "$LOCALE_GEN_FILE" ]; then
    $sudo sed -i -E "s/^#[[:space:]]*(de_DE\.UTF-8 UTF-8)[[:space:]]*\$/\1/" "$LOCALE_GEN_FILE"
  fi
  grep -Fqx "$entry" "$LOCALE_GEN_FILE" 2>/dev/null || echo "$entry" | $sudo tee -a "$LOCALE_GEN_FILE" >/dev/null
  $sudo locale-gen --keep-existing
  has_test_locale || { echo "The locale $TEST_LOCALE could not be generated" >&2; exit 1; }
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || { generate_test_locale; exit 0; }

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

generate_test_locale
