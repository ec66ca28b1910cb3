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
  # the i386 deliverable (corvane32): multilib compilers and i386 libraries; net-snmp
  # only as its runtime library, since its -dev package cannot sit beside the x86-64 one
  g++-multilib libsqlite3-dev:i386 libcurl4-openssl-dev:i386 libxxhash-dev:i386
  libnl-3-dev:i386 libnl-route-3-dev:i386 libnl-genl-3-dev:i386 libc-ares-dev:i386 libsnmp40:i386
  qt6-base-dev:i386 qt6-svg-dev:i386 qtkeychain-qt6-dev:i386 libgl-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libssl-dev:i386
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq -o DPkg::Lock::Timeout=600
  # Services installed for tests must not start on their own: the tests start them in namespaces.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
