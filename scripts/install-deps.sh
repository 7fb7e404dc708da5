#!/usr/bin/env bash
# Installs the Debian packages Corvane needs, only those that are missing.
# Usage: scripts/install-deps.sh [build] [test] [bench]   (default: build)
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)

build_pkgs=(cmake ninja-build g++ pkg-config ccache
  libasio-dev libavahi-client-dev libssl-dev libqrencode-dev libicu-dev nlohmann-json3-dev libcli11-dev
  libx11-dev libxext-dev libxrandr-dev libxfixes-dev libxdamage-dev libyuv-dev libturbojpeg0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsystemd-dev libxcb1-dev libxcb-xtest0-dev libpipewire-0.3-dev
  qt6-base-dev librsvg2-bin dpkg-dev
  libsqlite3-dev libplist-dev libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core fonts-symbola fonts-noto-cjk)
test_pkgs=(clang libclang-rt-14-dev llvm xvfb x11-utils xauth curl python3 procps
  dbus-daemon pulseaudio pulseaudio-utils chromium nodejs
  appstream desktop-file-utils xdg-utils poppler-utils
  trayer xdotool
  pipewire pipewire-bin gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base
  man-db bash-completion zsh fish
  debootstrap lintian systemd)
bench_pkgs=(wrk nginx-light ffmpeg xterm time curl)

wanted=()
for g in "${groups[@]}"; do
  case "$g" in
    build) wanted+=("${build_pkgs[@]}") ;;
    test) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
    bench) wanted+=("${build_pkgs[@]}" "${bench_pkgs[@]}") ;;
    *) echo "install-deps: unknown group '$g' (build, test, bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests drive chromium through the npm package playwright-core, installed
# from the npm registry as tests/web/package-lock.json pins it (npm comes with nodejs
# or as Debian's npm package).
if [[ " ${groups[*]} " == *" test "* ]]; then
  web="$(cd "$(dirname "$0")/../tests/web" && pwd)"
  command -v npm >/dev/null || "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm >/dev/null
  [ -d "$web/node_modules/playwright-core" ] || npm ci --prefix "$web" --no-audit --no-fund
fi
