#!/bin/bash
# Sets up and runs every test: installs the missing packages, builds, starts a private
# Firebird server on 127.0.0.1 for the server-mode tests, runs CTest offscreen and stops
# the server again (also when tests fail). Extra arguments go to ctest (e.g. -R Settings).
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD

tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build

work=$(mktemp -d "${TMPDIR:-/tmp}/vitalog-test-XXXXXX")
export FB_BASE=$work/fbserver
export FB_SYSDBA_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
port=3057
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
export FB_PORT=$port

cleanup() {
  "$top/tools/fbserver.sh" stop || true
  rm -rf "$work"
}
trap cleanup EXIT

tools/fbserver.sh init > "$work/fbserver-init.log" 2>&1 || { cat "$work/fbserver-init.log"; exit 1; }
tools/fbserver.sh start

# What the server-mode tests connect to; the server's own FIREBIRD root stays private to it.
export VITALOG_TEST_FB_SERVER="127.0.0.1/$FB_PORT"
export VITALOG_TEST_FB_DATA="$FB_BASE/data"
export VITALOG_TEST_FB_PASSWORD="$FB_SYSDBA_PASSWORD"
# The embedded engine's lock folder, private to this run.
export FIREBIRD_LOCK=$work/fblock
mkdir -p "$FIREBIRD_LOCK"
export QT_QPA_PLATFORM=offscreen

ctest --test-dir build --output-on-failure --timeout 600 -j"$(nproc)" "$@"
