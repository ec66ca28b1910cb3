#!/usr/bin/env bash
# Installs what building and running the program needs (the run set of
# scripts/install-deps.sh; nothing the tests need), builds Corvane (Release),
# installs the program to /usr/local/bin with the capabilities its probes need
# (raw sockets for ping, the DHCP server port), and starts it in the desktop
# user's session, never as root. A second run rebuilds only what changed and
# asks apt for nothing already present. Run as root on the machine whose
# desktop should show it:
#   sudo bash scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "run.sh: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run me as root, for example: sudo bash scripts/run.sh"

bash scripts/install-deps.sh run

echo "== build (Release)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
exe=$(find build/release/gui -maxdepth 1 -type f -name 'corvane*' -perm -u+x | head -n1)
[ -n "$exe" ] || fail "the build produced no program"
name=$(basename "$exe")

caps=cap_net_bind_service,cap_net_raw # as getcap lists them
if cmp -s "$exe" "/usr/local/bin/$name" && [ "$(getcap "/usr/local/bin/$name" | awk '{print $NF}')" = "$caps=ep" ]; then
  echo "== /usr/local/bin/$name is up to date"
else
  echo "== install /usr/local/bin/$name"
  install -m 0755 "$exe" "/usr/local/bin/$name"
  setcap "$caps+ep" "/usr/local/bin/$name"
fi

# ---- the desktop user -------------------------------------------------------
# $SUDO_USER, else the owner of the active graphical session, else the first
# user (uid >= 1000) with a running session.
user="" session=""
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  user=$SUDO_USER
fi
if command -v loginctl >/dev/null 2>&1; then
  while read -r id _; do
    [ -n "$id" ] || continue
    state=$(loginctl show-session "$id" -p Active --value 2>/dev/null || true)
    type=$(loginctl show-session "$id" -p Type --value 2>/dev/null || true)
    owner=$(loginctl show-session "$id" -p Name --value 2>/dev/null || true)
    [ "$owner" = root ] && continue
    if [ "$state" = yes ] && { [ "$type" = x11 ] || [ "$type" = wayland ]; }; then
      if [ -z "$user" ] || [ "$user" = "$owner" ]; then user=$owner session=$id; break; fi
    fi
  done < <(loginctl list-sessions --no-legend 2>/dev/null)
  if [ -z "$user" ]; then
    while read -r uid uname _; do
      if [ -n "$uid" ] && [ "$uid" -ge 1000 ] 2>/dev/null; then user=$uname; break; fi
    done < <(loginctl list-users --no-legend 2>/dev/null | sort -n)
  fi
fi
if [ -z "$user" ]; then # no logind: the sessions utmp knows
  while read -r uname; do
    uid=$(id -u "$uname" 2>/dev/null || echo 0)
    if [ "$uid" -ge 1000 ]; then user=$uname; break; fi
  done < <(who 2>/dev/null | awk '{print $1}' | sort -u | while read -r u; do echo "$(id -u "$u" 2>/dev/null || echo 0) $u"; done | sort -n | awk '{print $2}')
fi
[ -n "$user" ] || fail "no desktop user found (no sudo user and no logged-in session); log in to the desktop and run it again"
uid=$(id -u "$user") || fail "unknown user $user"
[ "$uid" -ne 0 ] || fail "the desktop user is root; Corvane is not started as root"

# ---- that user's display and session bus -----------------------------------
runtime=/run/user/$uid
# The environment of one of the user's processes that knows the display.
from_env() { # <variable>
  local pid value
  for pid in $(pgrep -u "$uid" 2>/dev/null); do
    value=$(tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | sed -n "s/^$1=//p" | head -n1)
    if [ -n "$value" ]; then echo "$value"; return 0; fi
  done
  return 0
}
display=${session:+$(loginctl show-session "$session" -p Display --value 2>/dev/null || true)}
[ -n "$display" ] || display=$(from_env DISPLAY)
wayland=$(from_env WAYLAND_DISPLAY)
if [ -z "$wayland" ] && [ -d "$runtime" ]; then
  sock=$(find "$runtime" -maxdepth 1 -name 'wayland-*' -type s 2>/dev/null | head -n1)
  [ -n "$sock" ] && wayland=$(basename "$sock")
fi
[ -n "$display" ] || [ -n "$wayland" ] || fail "user $user has no graphical display (no DISPLAY or WAYLAND_DISPLAY); log in to the desktop and run it again"
xauthority=$(from_env XAUTHORITY)
bus=$(from_env DBUS_SESSION_BUS_ADDRESS)
[ -n "$bus" ] || { [ -S "$runtime/bus" ] && bus="unix:path=$runtime/bus"; }

env_args=("HOME=$(getent passwd "$user" | cut -d: -f6)" "USER=$user" "LOGNAME=$user"
          "PATH=/usr/local/bin:/usr/bin:/bin")
[ -d "$runtime" ] && env_args+=("XDG_RUNTIME_DIR=$runtime")
[ -n "$display" ] && env_args+=("DISPLAY=$display")
[ -n "$wayland" ] && env_args+=("WAYLAND_DISPLAY=$wayland")
[ -n "$xauthority" ] && env_args+=("XAUTHORITY=$xauthority")
[ -n "$bus" ] && env_args+=("DBUS_SESSION_BUS_ADDRESS=$bus")

echo "== start $name as $user (${display:+DISPLAY=$display }${wayland:+WAYLAND_DISPLAY=$wayland})"
runuser -u "$user" -- env -i "${env_args[@]}" setsid "/usr/local/bin/$name" </dev/null >/dev/null 2>&1 &
echo "Corvane runs in $user's desktop session (a second start only brings its window up)."
