#!/usr/bin/env bash
# Starts the program on a virtual X server with a temporary home and database,
# takes a PNG screenshot of the screen and saves it.
#   bash scripts/screenshot.sh [output.png] [program]
# The program defaults to the newest build found under build/. It runs with no
# adapter chosen, no DHCP listener and no version check, so it sends nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-corvane-screenshot.png}")
exe=${2:-$(ls -t build/*/gui/corvane64 build/gui/corvane64 2>/dev/null | head -n1 || true)}
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "screenshot.sh: build the program first (or pass its path)" >&2
  exit 1
fi

tmp=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data \
  XDG_STATE_HOME=$tmp/state XDG_CACHE_HOME=$tmp/cache
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/Quillon/Corvane" "$XDG_STATE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY CORVANE_VERSION_URL CORVANE_PRODUCT_URL
# Settings that keep the program off the network.
python3 - "$XDG_DATA_HOME/Quillon/Corvane/Corvane.DB" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE IF NOT EXISTS CONFIG (NAME NOT NULL PRIMARY KEY, VALUE)")
db.executemany("INSERT OR REPLACE INTO CONFIG VALUES (?, ?)",
               [("AdvDhcpMonitor", 0), ("AutoUpdateEnabled", 0), ("AdvOnlineRecog", 0)])
db.commit()
PY

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x820x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
"$exe" >/dev/null 2>&1 &
app_pid=$!
sleep "${SCREENSHOT_DELAY:-3}"
import -window root "$out"
echo "screenshot: $out"
