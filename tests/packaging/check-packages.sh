#!/usr/bin/env bash
# Checks the Debian packages a station would install: unpacked into a temporary folder, they hold
# the expected files, their programs run from there, the service unit passes systemd's own check
# and the maintainer scripts are valid shell.
# Usage: check-packages.sh DIR   (DIR holds zentor_*.deb and zentor-tools_*.deb)
set -uo pipefail

dir=${1:?usage: check-packages.sh DIR}
passed=0
failed=0
check() { # name, command...
  local name=$1
  shift
  local out
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    [ -n "$out" ] && sed 's/^/    /' <<<"$out"
  fi
}

main_deb=$(ls "$dir"/zentor_*.deb 2>/dev/null | head -n 1)
tools_deb=$(ls "$dir"/zentor-tools_*.deb 2>/dev/null | head -n 1)
if [ -z "$main_deb" ] || [ -z "$tools_deb" ]; then
  echo "no packages in $dir: build them with scripts/build-packages.sh"
  echo "0 passed, 1 failed"
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$main_deb" "$tmp/zentor"
dpkg-deb -x "$tools_deb" "$tmp/tools"
dpkg-deb -e "$main_deb" "$tmp/control"

files_are() { # root, expected files (sorted)
  local root=$1
  shift
  diff <(printf '%s\n' "$@" | sort) <(cd "$root" && find . -type f | sed 's#^\./##' | sort)
}
check "zentor holds the programs, manuals, man pages, desktop files, icons and unit" files_are "$tmp/zentor" \
  usr/bin/zentor usr/bin/ranvue \
  usr/lib/systemd/system/zentor.service \
  usr/share/applications/zentor.desktop usr/share/applications/ranvue.desktop \
  usr/share/icons/hicolor/scalable/apps/zentor.svg usr/share/icons/hicolor/scalable/apps/ranvue.svg \
  usr/share/man/man1/zentor.1.gz usr/share/man/man1/ranvue.1.gz \
  usr/share/doc/zentor/Zentor.html usr/share/doc/zentor/Ranvue.html usr/share/doc/zentor/status-json.md \
  $(cd "$(dirname "$0")/../../docs" && ls *.png | sed 's#^#usr/share/doc/zentor/#')
check "zentor-tools holds the simulators and the demo seeder" files_are "$tmp/tools" \
  usr/bin/zentor-hostsim usr/bin/zentor-rdssim usr/bin/zentor-demoseed

depends=$(dpkg-deb -f "$main_deb" Depends)
has_depends() { for d in "$@"; do grep -qE "(^|, )$d( |,|$)" <<<"$depends" || { echo "no $d in: $depends"; return 1; }; done; }
check "zentor depends on the shared libraries it links" has_depends libqt6widgets6 libcurl4 libsqlite3-0 libsystemd0 qt6-qpa-plugins

# An optimised build: sanitizer runtimes must not leak into a package.
not_sanitized() { ! ldd "$tmp/zentor/usr/bin/zentor" | grep -qE 'libasan|libubsan'; }
check "zentor is a release build" not_sanitized

version_is() { "$tmp/zentor/usr/bin/zentor" --version | grep -qx "Zentor $(dpkg-deb -f "$main_deb" Version)"; }
check "the unpacked zentor --version names the package version" version_is
ranvue_help() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$tmp/zentor/usr/bin/ranvue" --help | grep -q '^Usage: ranvue'; }
check "the unpacked ranvue --help" ranvue_help

# The unit as installed, pointed at the unpacked program so systemd can see it is executable.
unit_verifies() {
  sed "s#/usr/bin/zentor#$tmp/zentor/usr/bin/zentor#" "$tmp/zentor/usr/lib/systemd/system/zentor.service" >"$tmp/zentor.service"
  local out
  out=$(systemd-analyze verify --man=no "$tmp/zentor.service" 2>&1) || { echo "$out"; return 1; }
  [ -z "$out" ] || { echo "$out"; return 1; }
}
check "systemd-analyze verify accepts zentor.service" unit_verifies
unit_says() { grep -qx "$1" "$tmp/zentor/usr/lib/systemd/system/zentor.service"; }
check "the unit runs zentor headless on /var/lib/zentor as zentor" eval \
  'unit_says "ExecStart=/usr/bin/zentor --headless --home /var/lib/zentor" && unit_says "User=zentor" && unit_says "Type=notify"'

scripts_parse() { for s in postinst prerm postrm; do [ -x "$tmp/control/$s" ] && sh -n "$tmp/control/$s" || { echo "$s"; return 1; }; done; }
check "the maintainer scripts are there and parse" scripts_parse
# The maintainer scripts against stand-ins for the account and service commands, which record
# their arguments: a first install makes the account, an upgrade keeps it.
maintainer_scripts_run() {
  local stubs=$tmp/stubs calls=$tmp/calls
  mkdir -p "$stubs"
  for cmd in useradd usermod install systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$cmd" "$calls" >"$stubs/$cmd"
  done
  printf '#!/bin/sh\nif [ "$1" = group ]; then [ -n "$ZENTOR_GROUP_EXISTS" ]; else [ -n "$ZENTOR_USER_EXISTS" ]; fi\n' >"$stubs/getent"
  chmod +x "$stubs"/*
  : >"$calls"
  PATH=$stubs:$PATH sh -e "$tmp/control/postinst" configure || return 1
  grep -q '^useradd --system --user-group --home-dir /var/lib/zentor .* zentor$' "$calls" || { cat "$calls"; return 1; }
  grep -qx 'usermod --append --groups dialout zentor' "$calls" || { cat "$calls"; return 1; }
  : >"$calls"
  # A group of that name without the account: the account joins it.
  ZENTOR_GROUP_EXISTS=1 PATH=$stubs:$PATH sh -e "$tmp/control/postinst" configure || return 1
  grep -q '^useradd --system --gid zentor --home-dir /var/lib/zentor .* zentor$' "$calls" || { cat "$calls"; return 1; }
  : >"$calls"
  ZENTOR_USER_EXISTS=1 PATH=$stubs:$PATH sh -e "$tmp/control/postinst" configure 1.0.0.0 || return 1
  ! grep -q '^useradd' "$calls" || { cat "$calls"; return 1; }
  PATH=$stubs:$PATH sh -e "$tmp/control/prerm" remove || return 1
  PATH=$stubs:$PATH sh -e "$tmp/control/postrm" purge || return 1
  # Nothing removes the home folder or the account.
  ! grep -qE 'userdel|rm ' "$tmp/control/postrm" "$tmp/control/prerm"
}
check "the maintainer scripts make the zentor account once and keep the home on removal" maintainer_scripts_run
if command -v desktop-file-validate >/dev/null; then
  check "the desktop files are valid" desktop-file-validate "$tmp/zentor/usr/share/applications/zentor.desktop" \
    "$tmp/zentor/usr/share/applications/ranvue.desktop"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
