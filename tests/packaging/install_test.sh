#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make install into a temporary DESTDIR: the GNU folders, programs that find their private
# library and their assets from their own folder (the window opens, a PDF gets its fonts), and
# make uninstall, which removes exactly that again and leaves other files alone.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1 build_dir=$2
root=$(mktemp -d)
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$root/dest/usr/share/applications"
echo "[Desktop Entry]" > "$root/dest/usr/share/applications/other.desktop"
make -s -C "$source_dir" install BUILD="$build_dir" PREFIX=/usr DESTDIR="$root/dest" >/dev/null ||
  { echo "FAIL: make install"; exit 1; }

# The files, relative to the prefix, without the assets (their list is the bundle's).
libdir=$(cd "$root/dest/usr" && ls -d lib/pelmora lib/*/pelmora 2>/dev/null | head -1)
expected="bin/pelmora
bin/pelmora-cli
$libdir/libpelmora_app.so
$libdir/libpelmora_toolkit.so
$libdir/libpelmora_toolkit_base.so
share/applications/app.tarvo.pelmora.desktop
share/applications/other.desktop
share/bash-completion/completions/pelmora-cli
share/man/man1/pelmora-cli.1
share/man/man1/pelmora.1
share/metainfo/app.tarvo.pelmora.metainfo.xml"
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/app.tarvo.pelmora.png"
done
expected+=$'\n'"share/icons/hicolor/symbolic/apps/app.tarvo.pelmora-symbolic.svg"
installed=$(cd "$root/dest/usr" && find . -type f ! -path './share/pelmora/*' | sed 's|^\./||' | sort)
[ "$installed" = "$(sort <<<"$expected")" ] ||
  fail "installed files differ:"$'\n'"$(diff <(sort <<<"$expected") <(echo "$installed"))"
assets=$(cd "$root/dest/usr/share/pelmora/assets" && find . -type f | sort)
[ "$assets" = "$(cd "$build_dir/bundle/data/assets" && find . -type f | sort)" ] ||
  fail "the assets differ from the bundle's"

for size in 16 48 256; do
  got=$(identify -format '%wx%h' "$root/dest/usr/share/icons/hicolor/${size}x${size}/apps/app.tarvo.pelmora.png")
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}: $got"
done
for binary in pelmora pelmora-cli; do
  runpath=$(readelf -d "$root/dest/usr/bin/$binary" | sed -n 's/.*RUNPATH.*\[\(.*\)\]/\1/p')
  [ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "$binary runpath: $runpath"
done
for elf in "$root"/dest/usr/bin/* "$root/dest/usr/$libdir"/*; do
  readelf -d "$elf" | grep -q "$build_dir" && fail "$elf looks for libraries in the build folder"
done

# Moved elsewhere, the installed tree still finds its parts from the programs' folder.
mv "$root/dest/usr" "$root/moved"
export XDG_DATA_HOME=$root/home
version=$("$root/moved/bin/pelmora-cli" --version)
[ "$version" = "pelmora-cli $(sed -n 's/^project(pelmora VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
  fail "version: $version"
echo '{"id":"x","section":"note","title":"Hello","body":"World","done":false,"tags":[],"createdUtc":"2024-01-01T10:00:00.000Z","modifiedUtc":"2024-01-01T10:00:00.000Z"}' > "$root/entry.json"
"$root/moved/bin/pelmora-cli" pdf "$root/entry.json" "$root/entry.pdf" ||
  fail "the installed companion cannot render a PDF"
pdffonts "$root/entry.pdf" 2>/dev/null | grep -q NotoSans || fail "the PDF lacks the bundled font"

"$root/moved/bin/pelmora" & program=$!
"$source_dir/tests/host/wait_for_control.py" home-screen 30 ||
  fail "the installed program shows no home screen"
kill "$program"; wait "$program" 2>/dev/null; program=
mv "$root/moved" "$root/dest/usr"

make -s -C "$source_dir" uninstall BUILD="$build_dir" PREFIX=/usr DESTDIR="$root/dest" >/dev/null ||
  fail "make uninstall"
left=$(cd "$root/dest" && find . -type f | sort)
[ "$left" = "./usr/share/applications/other.desktop" ] || fail "left after uninstall: $left"
[ ! -e "$root/dest/usr/share/pelmora" ] && [ ! -e "$root/dest/usr/$libdir" ] ||
  fail "the program's own folders are left"

[ "$failures" = 0 ] && echo "install and uninstall: all checks passed"
exit $((failures > 0))
