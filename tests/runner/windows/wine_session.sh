#!/usr/bin/env bash
# One wine prefix and one Xvfb display for the Windows tests of a ctest run.
#   wine_session.sh start <dir>              makes the prefix, starts Xvfb and wineserver
#   wine_session.sh run <dir> <program> ...  runs a Windows program there; its exit code is kept
#   wine_session.sh stop <dir>               ends wineserver and Xvfb by process id, removes <dir>
set -euo pipefail
wine_dir=/usr/lib/wine
command=$1
session=$2
shift 2

use_session() {
  export WINEPREFIX="$session/prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  DISPLAY=":$(cat "$session/display")"
  export DISPLAY
}

case "$command" in
  start)
    "$0" stop "$session" 2>/dev/null || true
    mkdir -p "$session"
    # Xvfb picks a free display and writes its number to descriptor 3.
    Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$session/display" >"$session/xvfb.log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$session/display" ] && break
      sleep 0.1
    done
    [ -s "$session/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    use_session
    mkdir -p "$WINEPREFIX"
    # Started here, in the foreground and persistent, so that stop knows its process id.
    "$wine_dir/wineserver" -f -p >"$session/wineserver.log" 2>&1 &
    echo $! >"$session/wineserver.pid"
    "$wine_dir/wine64" wineboot --init >"$session/wineboot.log" 2>&1
    ;;
  run)
    use_session
    exec "$wine_dir/wine64" "$@"
    ;;
  stop)
    # The server ends the prefix's own processes first; they outlive a killed server.
    if [ -f "$session/display" ] && [ -f "$session/wineserver.pid" ]; then
      use_session
      timeout 30 "$wine_dir/wineserver" -k 2>/dev/null || true
    fi
    for name in wineserver xvfb; do
      if [ -f "$session/$name.pid" ]; then
        pid=$(cat "$session/$name.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
          kill -0 "$pid" 2>/dev/null || break
          sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
      fi
    done
    rm -rf "$session"
    ;;
  *)
    echo "wine_session.sh: unknown command $command" >&2
    exit 2
    ;;
esac
