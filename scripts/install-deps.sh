#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Corvane needs.
# Idempotent: packages already present are left alone. Run as root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config git
  # libraries of the program
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libxxhash-dev
  libnl-3-dev libnl-route-3-dev libnl-genl-3-dev libc-ares-dev libsnmp-dev
  qt6-base-dev qt6-svg-dev qt6-base-dev-tools libgl-dev qtkeychain-qt6-dev
  ieee-data
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 iputils-ping procps psmisc util-linux libcap2-bin
  samba avahi-daemon avahi-utils dbus snmpd snmp busybox dnsmasq-base isc-dhcp-client
  python3 python3-aiosmtpd openssl xvfb xauth x11-apps imagemagick locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # Services installed for tests must not start on their own: the tests start them in namespaces.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
