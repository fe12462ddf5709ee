#!/bin/bash
# A private Firebird 3 SuperServer on 127.0.0.1 for the tests: its own configuration root,
# security database, lock and temporary folders below FB_BASE; nothing under /etc changes.
#
# usage: fbserver.sh init|start|stop|status
#   FB_BASE             all state of this server (default ${TMPDIR:-/tmp}/vitalog-fbtest)
#   FB_PORT             TCP port, bound to 127.0.0.1 only (default 3057)
#   FB_SYSDBA_PASSWORD  the SYSDBA password of this server (required for init)
set -euo pipefail

BASE=${FB_BASE:-${TMPDIR:-/tmp}/vitalog-fbtest}
PORT=${FB_PORT:-3057}
FBLIB=${FBLIB:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
SERVER=/usr/sbin/firebird

# The root folder of this server: firebird.conf, databases.conf, plugins.conf, firebird.msg.
export FIREBIRD=$BASE/root FIREBIRD_LOCK=$BASE/lock FIREBIRD_TMP=$BASE/tmp

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

# The recorded pid, if it still is our server process (guards against pid reuse).
server_pid() {
  [ -f "$BASE/firebird.pid" ] || return 1
  local pid
  pid=$(cat "$BASE/firebird.pid")
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$SERVER" ] || return 1
  echo "$pid"
}

case "${1:-}" in
init)
  if server_pid >/dev/null; then echo "the server is running; stop it first" >&2; exit 1; fi
  : "${FB_SYSDBA_PASSWORD:?FB_SYSDBA_PASSWORD must be set}"
  mkdir -p "$BASE"/{root,lock,tmp,data}
  chmod 700 "$BASE"
  cat > "$BASE/root/firebird.conf" <<CONF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $PORT
ServerMode = Super
SecurityDatabase = $BASE/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
UdfAccess = None
CONF
  cat > "$BASE/root/databases.conf" <<CONF
security.db = $BASE/security3.fdb
{
    RemoteAccess = false
}
CONF
  cp "$FBLIB/plugins.conf" "$BASE/root/plugins.conf"
  for f in firebird.msg fbtrace.conf; do ln -sfn "$FBLIB/$f" "$BASE/root/$f"; done
  # The character-set module must be a real file below the root: the engine refuses one
  # reached through a symbolic link, and WIN1252 and friends would be missing.
  mkdir -p "$BASE/root/intl"
  cp -f "$FBLIB/intl/libfbintl.so" "$BASE/root/intl/libfbintl.so"
  [ -f "$FBLIB/intl/fbintl.conf" ] && cp -f "$FBLIB/intl/fbintl.conf" "$BASE/root/intl/fbintl.conf"
  rm -f "$BASE/security3.fdb"
  echo "CREATE DATABASE '$BASE/security3.fdb';" | isql-fb -q
  isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$BASE/security3.fdb"
  pw=${FB_SYSDBA_PASSWORD//\'/\'\'}
  printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$pw" \
    | isql-fb -q -user SYSDBA "$BASE/security3.fdb"
  echo "initialised $BASE (port $PORT)"
  ;;
start)
  [ -f "$BASE/root/firebird.conf" ] || { echo "run '$0 init' first" >&2; exit 1; }
  if server_pid >/dev/null; then echo "already running"; exit 0; fi
  # A second server on a busy port neither exits nor listens: refuse before starting.
  if port_open; then echo "port 127.0.0.1:$PORT is already in use" >&2; exit 1; fi
  setsid "$SERVER" > "$BASE/server.out" 2>&1 < /dev/null &
  echo $! > "$BASE/firebird.pid"
  for _ in $(seq 1 150); do port_open && break; sleep 0.1; done
  if ! port_open || ! server_pid >/dev/null; then
    echo "the server did not come up; see $BASE/server.out" >&2
    exit 1
  fi
  echo "firebird $(server_pid) listening on 127.0.0.1:$PORT"
  ;;
stop)
  if pid=$(server_pid); then
    kill -TERM "$pid"
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then echo "server $pid still alive, killing it"; kill -KILL "$pid"; fi
  fi
  rm -f "$BASE/firebird.pid"
  echo "firebird stopped"
  ;;
status)
  if pid=$(server_pid); then echo "running, pid $pid"; else echo "not running"; exit 1; fi
  ;;
*)
  echo "usage: $0 init|start|stop|status" >&2
  exit 2
  ;;
esac
