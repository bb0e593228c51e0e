#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs, and only those missing.
set -euo pipefail
pkgs=(
  cmake g++ make pkg-config
  # The docs check runs every documented command (scripts/check-docs.py).
  python3
  qtbase5-dev libqt5serialport5-dev libqcustomplot-dev
  fonts-wqy-microhei
  googletest libgtest-dev
  # The noise spectrum's transforms.
  libfftw3-dev
  clang libclang-rt-14-dev
  gcc-arm-none-eabi libnewlib-arm-none-eabi
  qemu-system-arm
  libqt5x11extras5-dev
  # lrelease compiles the window's English (translations/) into the program;
  # lupdate keeps the .ts up to date with the sources.
  qttools5-dev-tools
  # A virtual X display and a compositing manager: the measure-mode test
  # runs the window there without and with one, and ./run without a screen
  # shows the demo there.
  xvfb xauth xcompmgr
  # ./package: the man pages (help2man, read with man), the Debian package
  # (dpkg-dev, file) and the checks of the package and its desktop entry and
  # metainfo.
  help2man man-db dpkg-dev file lintian desktop-file-utils appstream
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
