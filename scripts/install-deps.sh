#!/usr/bin/env bash
# Installs the Debian packages Corvane needs, in two sets:
#   run   what building and running corvane64 needs (scripts/run.sh);
#   test  the run set plus what the tests, the fuzz targets and the i386
#         deliverable (corvane32) add (scripts/test.sh; the default).
# Idempotent: packages already present are left alone, and apt is not asked at
# all when nothing is missing. Run as root.
#
# Daemon packages the test set brings (samba, avahi-daemon, snmpd) are
# installed with their system services disabled right away: the tests start
# their own copies inside network namespaces, and the machine must not answer
# NetBIOS, mDNS or SNMP after a reboot because it ran the tests. A package that
# was already installed keeps its services exactly as they were.
#
#   bash scripts/install-deps.sh [run|test] [--dry-run]
# --dry-run prints what apt would install and which services would be disabled.
set -euo pipefail

usage() { echo "usage: $0 [run|test] [--dry-run]" >&2; exit 2; }
set_name=test dry_run=false
for arg in "$@"; do
  case "$arg" in
    run | test) set_name=$arg ;;
    --dry-run) dry_run=true ;;
    *) usage ;;
  esac
done

run_packages=(
  # build
  cmake ninja-build g++ pkg-config
  # libraries of the program
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libxxhash-dev
  libnl-3-dev libnl-route-3-dev libnl-genl-3-dev libc-ares-dev libsnmp-dev
  qt6-base-dev qt6-svg-dev qt6-base-dev-tools libgl-dev qtkeychain-qt6-dev
  # Qt's own translations, loaded at run time
  qt6-translations-l10n
  # scripts/run.sh: setcap for the installed program, pgrep to find the desktop session
  libcap2-bin procps
)

test_packages=(
  # test frameworks, fuzzing (clang's libFuzzer), benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev git
  # a fast linker for the many test programs of each stage
  mold
  # network-namespace labs and their peers
  iproute2 iputils-ping psmisc util-linux
  samba avahi-daemon avahi-utils dbus snmpd snmp busybox dnsmasq-base isc-dhcp-client
  nmap arp-scan
  # slows and counts the program's disk syncs (the flood lab, bench_dhcp_burst)
  strace
  # test servers, parsers, locales, the virtual X server of the screenshot script
  python3 python3-aiosmtpd openssl xvfb xauth x11-apps imagemagick locales
  # the vendor table's source (scripts/make-oui.py)
  ieee-data
  # the i386 deliverable (corvane32): multilib compilers and i386 libraries; net-snmp
  # only as its runtime library, since its -dev package cannot sit beside the x86-64 one
  g++-multilib libsqlite3-dev:i386 libcurl4-openssl-dev:i386 libxxhash-dev:i386
  libnl-3-dev:i386 libnl-route-3-dev:i386 libnl-genl-3-dev:i386 libc-ares-dev:i386 libsnmp40:i386
  qt6-base-dev:i386 qt6-svg-dev:i386 qtkeychain-qt6-dev:i386 libgl-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libssl-dev:i386
  # runs the i386 suites where the kernel cannot execute i386 programs
  qemu-user
)

# Packages whose system services must not be left enabled by the tests.
daemon_packages=(samba avahi-daemon snmpd)

packages=("${run_packages[@]}")
[ "$set_name" = test ] && packages+=("${test_packages[@]}")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# Whether a package's files are on the machine, even half-installed.
present() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -Eq ' (installed|half-configured|unpacked|triggers-[a-z]+)$'; }

# The systemd units and SysV scripts a package ships (aliases and masks left out).
package_services() { # <package>: prints "unit <name>" and "initd <name>" lines
  local f
  while read -r f; do
    case "$f" in
      /lib/systemd/system/*.service | /lib/systemd/system/*.socket | \
        /usr/lib/systemd/system/*.service | /usr/lib/systemd/system/*.socket)
        [ -f "$f" ] && [ ! -L "$f" ] && echo "unit ${f##*/}" ;;
      /etc/init.d/*) [ -f "$f" ] && echo "initd ${f##*/}" ;;
    esac
  done < <(dpkg-query -L "$1" 2>/dev/null)
  return 0
}

# Disables (and stops, where systemd runs) every service of the given packages.
disable_services() { # <package>...
  local pkg kind name units initds
  for pkg in "$@"; do
    units=() initds=()
    while read -r kind name; do
      if [ "$kind" = unit ]; then units+=("$name"); else initds+=("$name"); fi
    done < <(package_services "$pkg")
    for name in "${units[@]}"; do
      if [ -d /run/systemd/system ]; then
        systemctl disable --now --quiet "$name"
      elif command -v systemctl >/dev/null 2>&1; then
        systemctl disable --quiet "$name" # offline: removes the links under /etc/systemd/system
      else
        deb-systemd-helper disable "$name"
      fi || echo "install-deps: could not disable $name" >&2
    done
    # The SysV links as well (systemctl turns them off for a script with a unit
    # of the same name; a script without one is only reached this way).
    for name in "${initds[@]}"; do
      update-rc.d "$name" disable >/dev/null 2>&1 || echo "install-deps: could not disable init.d/$name" >&2
    done
    echo "install-deps: disabled the system services of $pkg (installed by this run):" \
      "${units[@]}" "${initds[@]/#/init.d\/}"
  done
}

if [ "$set_name" = test ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  if $dry_run; then
    echo "install-deps: would add the i386 architecture"
  else
    dpkg --add-architecture i386
  fi
fi

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  $dry_run && echo "install-deps: the $set_name set is complete; apt would not be asked"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if $dry_run; then
  echo "install-deps: missing from the $set_name set: ${missing[*]}"
  # Without the i386 architecture apt cannot resolve the :i386 packages; show the rest.
  simulate=("${missing[@]}")
  dpkg --print-foreign-architectures | grep -qx i386 || mapfile -t simulate < <(printf '%s\n' "${missing[@]}" | grep -v ':i386$')
  new=$(apt-get install -s --no-install-recommends "${simulate[@]}" 2>/dev/null | sed -n 's/^Inst \([^ ]*\) .*/\1/p')
  echo "install-deps: apt would install $(wc -w <<<"$new") packages:" $new
  for p in "${daemon_packages[@]}"; do
    if grep -qx "$p" <<<"$new"; then echo "install-deps: would then disable the system services of $p"; fi
  done
  exit 0
fi

# Which daemon packages this run brings (also as dependencies of others).
absent_daemons=()
for p in "${daemon_packages[@]}"; do
  present "$p" || absent_daemons+=("$p")
done

apt-get update -qq -o DPkg::Lock::Timeout=600
# Services must not start during the install either: the tests start them in namespaces.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
  chmod +x /usr/sbin/policy-rc.d
  trap 'rm -f /usr/sbin/policy-rc.d' EXIT
fi
rc=0
apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" || rc=$?

# Even after a failed install: whatever daemon arrived must not stay enabled.
brought=()
for p in "${absent_daemons[@]}"; do
  if present "$p"; then brought+=("$p"); fi
done
((${#brought[@]} == 0)) || disable_services "${brought[@]}"
exit $rc
