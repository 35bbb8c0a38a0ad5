#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Safe to run again: only missing packages are installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
  libsqlite3-dev libcurl4-openssl-dev libssl-dev
  googletest libgtest-dev
  python3-pyftpdlib python3-xlrd socat xvfb xauth
  libsystemd-dev
  dpkg-dev file procps systemd
  qt6-httpserver-dev qt6-websockets-dev libxlsxwriter-dev
  icecast2 openssh-server openssh-client python3-openssl
  chromium chromium-driver python3-selenium python3-openpyxl poppler-utils
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
