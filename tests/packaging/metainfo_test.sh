#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The launcher entry and the AppStream metainfo pass their validators, and every screenshot the
# metainfo names is in packaging/screenshots with the size it states.
# Usage: metainfo_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1 build_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

metainfo=$source_dir/packaging/app.tarvo.pelmora.metainfo.xml
desktop=$build_dir/packaging/app.tarvo.pelmora.desktop
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=pelmora --new-entry' "$desktop" || fail "no New entry action"
grep -qx 'Name\[de\]=Neuer Eintrag' "$desktop" || fail "the action is not translated"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metainfo names another launcher entry"

shots=0
while read -r width height name; do
  shots=$((shots + 1))
  file=$source_dir/packaging/screenshots/$name
  [ -f "$file" ] || { fail "missing screenshot $name"; continue; }
  size=$(identify -format '%wx%h' "$file")
  [ "$size" = "${width}x${height}" ] || fail "$name is $size, the metainfo says ${width}x${height}"
done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">https://[^<]*/screenshots/\([^<]*\)</image>.*|\1 \2 \3|p' "$metainfo")
[ "$shots" -gt 0 ] || fail "no screenshots"

version=$(sed -n 's/^project(pelmora VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "no release notes for $version"
head -1 "$source_dir/debian/changelog" | grep -q "^pelmora ($version)" ||
  fail "debian/changelog is not at $version"

[ "$failures" = 0 ] && echo "desktop entry and metainfo: all checks passed"
exit $((failures > 0))
