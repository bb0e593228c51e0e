#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` with the prefix /usr into a temporary DESTDIR puts exactly
# the expected files there, and the installed programs answer --version with
# the package's version, the window without a display.
#   install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

expected=(
  usr/bin/palvitra
  usr/bin/palvitra-cli
  usr/bin/touchboard-sim
  usr/lib/udev/rules.d/70-palvitra-serial.rules
  usr/share/applications/org.palvitra.Palvitra.desktop
  usr/share/bash-completion/completions/palvitra-cli
  usr/share/doc/palvitra/changelog.gz
  usr/share/doc/palvitra/copyright
  usr/share/icons/hicolor/256x256/apps/org.palvitra.Palvitra.png
  usr/share/icons/hicolor/scalable/apps/org.palvitra.Palvitra.svg
  usr/share/man/man1/palvitra-cli.1.gz
  usr/share/man/man1/palvitra.1.gz
  usr/share/man/man1/touchboard-sim.1.gz
  usr/share/metainfo/org.palvitra.Palvitra.metainfo.xml
)
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort); then
  echo "FAIL: the installed files differ from the expected (- expected, + installed)"
  exit 1
fi

status=0
for program in palvitra palvitra-cli touchboard-sim; do
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$stage/usr/bin/$program" --version) || true
  if [ "$answer" != "$program $version" ]; then
    echo "FAIL: $program --version said '$answer', not '$program $version'"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "PASS: ${#expected[@]} files installed, each program answers --version $version"
exit "$status"
