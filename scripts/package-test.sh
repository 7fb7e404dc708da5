#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would meet it:
#  1. lintian and the package's file list;
#  2. an install with apt-get into a fresh Debian 12 root (debootstrap, minbase;
#     its tarball and the downloaded packages are kept in the build tree for later
#     runs): both programs start without a display, the desktop files validate,
#     corvane:// opens the studio, the manual pages and the user unit are found;
#  3. removal leaves no file of the package and keeps the user's data, and a
#     reinstall finds the user's settings.
# Usage: scripts/package-test.sh [BUILD_DIR]   (default: build; needs root for the chroot)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
started=$SECONDS
fail() { echo "package-test: $*" >&2; exit 1; }

echo "== package"
cmake --build "$build" --target package >/dev/null
deb=$(ls -t "$build"/corvane_*_"$(dpkg --print-architecture)".deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package in $build"
version=$(dpkg-deb --field "$deb" Version)

echo "== lintian"
# Notes (info, pedantic) are shown; warnings and errors fail.
lintian --fail-on error,warning --display-info "$deb"

echo "== contents"
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
expected=(/usr/bin/corvane /usr/bin/corvane-studio
  /usr/share/applications/corvane.desktop /usr/share/metainfo/com.halvenor.corvane.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/corvane.svg
  /usr/share/man/man1/corvane.1.gz /usr/share/man/man1/corvane-studio.1.gz
  /usr/share/bash-completion/completions/corvane /usr/share/zsh/site-functions/_corvane
  /usr/share/fish/vendor_completions.d/corvane.fish /usr/share/corvane/Localizations/de.json
  /usr/lib/systemd/user/corvane-serve.service
  /usr/share/doc/corvane/copyright /usr/share/doc/corvane/changelog.gz /usr/share/doc/corvane/companion-api.json)
for size in 16 22 24 32 48 64 128 256 512; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/corvane.png"); done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# Only /usr: nothing in /etc, nothing of a user's.
outside=$(grep -v '^/usr/\|^/$\|^/usr$' <<<"$contents" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

echo "== install into a fresh Debian 12 root"
# The root with the checkers, prepared once and kept in the build tree (a fresh
# machine downloads it with debootstrap); every run installs into a new copy.
cache="$build/package-test"
mkdir -p "$cache/archives"
base="$cache/bookworm-base.tar"
root="$cache/root"
mounted=()
unmount_all() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}"; done
  mounted=()
}
cleanup() {
  unmount_all || true
  rm -rf "$root"
}
trap cleanup EXIT
enter() {
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mkdir -p "$root/var/cache/apt/archives" "$root/run/user/0"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives" && mounted+=("$root/var/cache/apt/archives")
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
}
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
as_user() { chroot --userspec=tester:tester "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/tester LANG=C.UTF-8 "$@"; }

rm -rf "$root"
if [ ! -f "$base" ]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
  enter
  in_root apt-get -qq update
  # The checkers, installed ahead of the package so that their triggers see it.
  in_root apt-get -y -qq --no-install-recommends install desktop-file-utils appstream xdg-utils man-db systemd >/dev/null
  unmount_all
  tar -C "$root" -cf "$base.part" . && mv "$base.part" "$base"
else
  mkdir -p "$root" && tar -C "$root" -xf "$base"
fi
enter
in_root apt-get -qq update
cp "$deb" "$root/tmp/"
in_root apt-get -y -qq --no-install-recommends install "/tmp/$(basename "$deb")" >/dev/null
in_root useradd --create-home tester

# Outputs are read whole before matching, so that no early pipe close fails a check.
[[ $(in_root corvane --version) =~ ^corvane\ v$version\ \([0-9]+\)$ ]] || fail "corvane --version"
[[ $(in_root corvane-studio --version) =~ ^corvane-studio\ v$version\ \([0-9]+\)$ ]] || fail "corvane-studio --version"
[[ $(in_root corvane-studio --help) == *--tray* ]] || fail "corvane-studio --help"
in_root desktop-file-validate /usr/share/applications/corvane.desktop
in_root appstreamcli validate --no-net /usr/share/metainfo/com.halvenor.corvane.metainfo.xml >/dev/null
handler=$(as_user xdg-mime query default x-scheme-handler/corvane)
[ "$handler" = corvane.desktop ] || fail "xdg-mime gives '$handler' for corvane://"
in_root man -w corvane >/dev/null
in_root man -w corvane-studio >/dev/null
in_root XDG_RUNTIME_DIR=/run/user/0 systemd-analyze --user verify /usr/lib/systemd/user/corvane-serve.service

# The user's data: settings, and the start at login.
as_user corvane settings set serverPort 61000
as_user corvane settings set startAtLogin true
user_files=$(cd "$root/home/tester" && find . -type f | sort)
[ -n "$user_files" ] || fail "corvane wrote no settings"

echo "== remove and reinstall"
installed=$(in_root dpkg-query -L corvane)
in_root apt-get -y -qq remove corvane >/dev/null
left=()
while IFS= read -r path; do
  # Folders shared with other packages stay; the package's own files do not.
  if [ -e "$root$path" ] && ! [ -d "$root$path" ]; then left+=("$path"); fi
done <<<"$installed"
for own in /usr/share/corvane /usr/share/doc/corvane; do [ -e "$root$own" ] && left+=("$own"); done
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
[ "$(cd "$root/home/tester" && find . -type f | sort)" = "$user_files" ] || fail "removal changed the user's files"
in_root apt-get -y -qq --no-install-recommends install "/tmp/$(basename "$deb")" >/dev/null
settings=$(as_user corvane settings)
grep -qx "serverPort: 61000" <<<"$settings" || fail "the reinstalled package lost the settings"
grep -qx "startAtLogin: true" <<<"$settings" || fail "the reinstalled package lost the start at login"

echo "== package tests passed in $((SECONDS - started)) s"
