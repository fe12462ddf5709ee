#!/bin/bash
# Sets up and runs every test: installs the missing packages, builds, starts a private
# Firebird server on 127.0.0.1 for the server-mode tests, runs CTest offscreen and stops
# the server again (also when tests fail). Extra arguments go to ctest (e.g. -R Settings).
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD

tools/install-deps.sh --tests
cmake -S . -B build -G Ninja
cmake --build build

work=$(mktemp -d "${TMPDIR:-/tmp}/vitalog-test-XXXXXX")
export FB_BASE=$work/fbserver
export FB_SYSDBA_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
cleanup() {
  "$top/tools/fbserver.sh" stop || true
  rm -rf "$work"
}
trap cleanup EXIT

# A random free port; another run on this machine may take the same one at the same moment,
# so a start that fails on a busy port is retried on another.
started=no
for _ in 1 2 3 4 5; do
  port=$((30000 + RANDOM % 10000))
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
  export FB_PORT=$port
  tools/fbserver.sh init > "$work/fbserver-init.log" 2>&1 || { cat "$work/fbserver-init.log"; exit 1; }
  if tools/fbserver.sh start; then started=yes; break; fi
  tools/fbserver.sh stop > /dev/null 2>&1 || true
done
[ "$started" = yes ] || { echo "could not start the test Firebird server" >&2; exit 1; }

# What the server-mode tests connect to; the server's own FIREBIRD root stays private to it.
export VITALOG_TEST_FB_SERVER="127.0.0.1/$FB_PORT"
export VITALOG_TEST_FB_DATA="$FB_BASE/data"
export VITALOG_TEST_FB_PASSWORD="$FB_SYSDBA_PASSWORD"
# The embedded engine's lock folder, private to this run.
export FIREBIRD_LOCK=$work/fblock
mkdir -p "$FIREBIRD_LOCK"
export QT_QPA_PLATFORM=offscreen

ctest --test-dir build --output-on-failure --timeout 600 -j"$(nproc)" "$@"
