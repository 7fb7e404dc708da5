#!/usr/bin/env bash
# `cmake --install` into a private prefix: the programs arrive stripped (the
# build tree keeps their debug information), with the files a desktop expects,
# and the user unit names the installed program.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }
# Whether the program still carries debug information (read whole: no early pipe close).
has_debug_info() { [[ $(readelf -S --wide "$1") == *.debug_info* ]]; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in corvane corvane-studio; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
  ! has_debug_info "$prefix/bin/$program" || fail "bin/$program is not stripped"
  has_debug_info "$build/src/$([ $program = corvane ] && echo cli || echo app)/$program" ||
    fail "the build tree's $program lost its debug information"
done
for file in share/applications/corvane.desktop share/metainfo/com.halvenor.corvane.metainfo.xml \
    share/icons/hicolor/scalable/apps/corvane.svg share/man/man1/corvane.1 share/man/man1/corvane-studio.1 \
    share/doc/corvane/copyright share/doc/corvane/companion-api.json lib/systemd/user/corvane-serve.service; do
  [ -f "$prefix/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/corvane.png"
  [ -f "$png" ] || fail "the ${size}px icon is missing"
  # PNG header, then the IHDR width and height as big-endian 32-bit numbers.
  [ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //;s/ $//')" = \
    "0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ] || fail "the ${size}px icon has another size"
done
grep -qx "ExecStart=$prefix/bin/corvane serve" "$prefix/lib/systemd/user/corvane-serve.service" ||
  fail "the user unit does not start $prefix/bin/corvane"
echo "check_install: stripped programs and desktop files in place"
