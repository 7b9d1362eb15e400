#!/usr/bin/env bash
# Installs what Wexlor needs to build, test and run on Debian 12 (as root).
# Quick and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libgtest-dev libbenchmark-dev libxxhash-dev
  fonts-noto-cjk xvfb xauth
  desktop-file-utils appstream clang-format git
  g++-mingw-w64-x86-64-posix wine64 googletest
  openbox x11-utils xdotool dbus at-spi2-core python3-pyatspi orca speech-dispatcher
  ibus ibus-libpinyin fcitx5 fcitx5-pinyin fcitx5-frontend-qt6
  nsis unzip imagemagick acl ccache
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]}; run as root (or with sudo) to install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
