#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make deb (debhelper, then lintian with no errors), then the package unpacked with dpkg-deb -x
# into a temporary root: the same files as make install puts below /usr (the package's library
# folder carries the architecture, its man pages are compressed, it adds its copyright and
# changelog, and its fonts are links to those of Debian's font packages), and its pelmora-cli
# runs from there.
# Building the package compiles the program once more, which takes minutes: the test runs only
# when PELMORA_TEST_DEB=1 is set, and is skipped (exit status 77) otherwise.
# Usage: deb_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1 build_dir=$2
if [ "${PELMORA_TEST_DEB:-}" != 1 ]; then
  echo "skipped: set PELMORA_TEST_DEB=1 to build and check the Debian package"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

make -s -C "$source_dir" deb BUILD="$build_dir" || { echo "FAIL: make deb"; exit 1; }
deb=$(ls "$build_dir"/deb/pelmora_*.deb | head -1)
[ -f "$deb" ] || { echo "FAIL: no package"; exit 1; }
dpkg-deb -x "$deb" "$root/deb" || fail "dpkg-deb -x"
make -s -C "$source_dir" install BUILD="$build_dir" PREFIX=/usr DESTDIR="$root/install" >/dev/null ||
  fail "make install"

packaged=$(cd "$root/deb" && find . \( -type f -o -type l \) | sed -e 's|^\./||' -e 's|^usr/lib/[^/]*-linux-[^/]*/pelmora/|usr/lib/pelmora/|' \
  -e 's|^\(usr/share/man/man1/.*\)\.gz$|\1|' | grep -v '^usr/share/doc/pelmora/' | sort)
installed=$(cd "$root/install" && find . -type f | sed 's|^\./||' | sort)
[ "$packaged" = "$installed" ] ||
  fail "the package differs from make install:"$'\n'"$(diff <(echo "$installed") <(echo "$packaged"))"
assets=$(ls -d "$root"/deb/usr/share/pelmora/assets)
for font in fonts/NotoSans-Regular.ttf fonts/NotoSans-Bold.ttf fonts/NotoColorEmoji.ttf \
            pdf_fonts/NotoSansCJK-Regular.ttc; do
  target=$(readlink "$assets/$font") || { fail "$font is no link"; continue; }
  resolved=$(realpath -m "/usr/share/pelmora/assets/$(dirname "$font")/$target")
  [ -f "$resolved" ] && dpkg -S "$resolved" >/dev/null 2>&1 ||
    fail "$font links to $resolved, which no installed font package holds"
done
for dependency in fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji; do
  dpkg-deb -f "$deb" Depends | grep -q "$dependency" || fail "no dependency on $dependency"
done
for doc in copyright changelog.gz; do
  [ -f "$root/deb/usr/share/doc/pelmora/$doc" ] || fail "no $doc"
done
version=$("$root/deb/usr/bin/pelmora-cli" --version) || fail "the packaged pelmora-cli does not run"
[ "$version" = "pelmora-cli $(dpkg-deb -f "$deb" Version)" ] || fail "version: $version"
lintian --fail-on error "$deb" > "$root/lintian.txt" || { cat "$root/lintian.txt"; fail "lintian reports errors"; }
echo "lintian: $(grep -c '^E:' "$root/lintian.txt") errors, $(grep -c '^W:' "$root/lintian.txt") warnings"

[ "$failures" = 0 ] && echo "Debian package: all checks passed"
exit $((failures > 0))
