#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry and the metainfo pass their validators, and they, the
# icon files and the installed window agree on names.
#   data.sh PACKAGING_DIR
set -euo pipefail
dir=$1
id=org.palvitra.Palvitra
for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"; exit 77; }
done
status=0
fail() { echo "FAIL: $*"; status=1; }

desktop-file-validate "$dir/$id.desktop" || fail "desktop-file-validate refuses $id.desktop"
desktop-file-validate "$dir/$id.Demo.desktop" || fail "desktop-file-validate refuses $id.Demo.desktop"
grep -q '^Exec=palvitra-demo$' "$dir/$id.Demo.desktop" || fail "the demo's entry does not start palvitra-demo"
# The window's class, as the desktop ties it to the entries.
for entry in "$id.desktop" "$id.Demo.desktop"; do
  grep -q '^StartupWMClass=Palvitra$' "$dir/$entry" || fail "$entry has no StartupWMClass=Palvitra"
done
appstreamcli validate --no-net "$dir/$id.metainfo.xml" || fail "appstreamcli refuses $id.metainfo.xml"

field() { sed -n "s/^$1=//p" "$dir/$id.desktop"; }
[ "$(field Exec)" = palvitra ] || fail "Exec is '$(field Exec)', not the installed window palvitra"
[ "$(field Icon)" = "$id" ] || fail "Icon is '$(field Icon)', not the icon files' name $id"
[ -n "$(field 'Name\[zh_CN\]')" ] || fail "no Chinese name"
[[ "$(field Categories)" == *Development\;*Electronics\;* ]] || fail "categories are '$(field Categories)'"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$dir/$id.metainfo.xml" ||
  fail "the metainfo does not launch $id.desktop"
grep -q "<id>$id</id>" "$dir/$id.metainfo.xml" || fail "the metainfo's id is not $id"
file "$dir/$id.png" | grep -q "PNG image data, 256 x 256" || fail "$id.png is not a 256 px PNG: $(file -b "$dir/$id.png")"
file "$dir/$id.svg" | grep -q "SVG" || fail "$id.svg is not an SVG"

[ "$status" -eq 0 ] && echo "PASS: desktop entry, metainfo and icons"
exit "$status"
