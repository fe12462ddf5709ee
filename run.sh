#!/bin/bash
# Sets up and starts the main program on a local embedded database: installs the missing
# packages, builds, installs the shipped database file in the local data folder when none
# is there, and starts VitalogNX in local mode. Arguments go to VitalogNX (e.g. -ns).
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build

program=build/bin/VitalogNX
shipped=build/bin/vitalog5.fdb
if [ ! -x "$program" ]; then
  echo "Everything is built; the main program VitalogNX is not part of the tree yet."
  exit 0
fi

datadir="${XDG_DATA_HOME:-$HOME/.local/share}/Orvana/VitalogNX"
if [ ! -f "$datadir/vitalog5.fdb" ]; then
  mkdir -p "$datadir"
  cp --no-clobber "$shipped" "$datadir/vitalog5.fdb"
  chmod u+w "$datadir/vitalog5.fdb"
  echo "Installed the database in $datadir"
fi

# As a normal user the embedded engine keeps its lock files in a folder of its own.
if [ "$(id -u)" -ne 0 ] && [ -z "${FIREBIRD_LOCK:-}" ]; then
  export FIREBIRD_LOCK="${XDG_RUNTIME_DIR:-/tmp}/vitalog-firebird-$(id -u)"
  mkdir -p "$FIREBIRD_LOCK"
fi

exec "$program" "$@"
