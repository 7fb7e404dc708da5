#!/usr/bin/env bash
# Installs what is missing, builds Corvane and runs it.
#   scripts/run.sh                 the desktop application (corvane-studio); extra
#                                  arguments are corvane:// URLs for it
#   scripts/run.sh serve [...]     the headless companion server (corvane serve; try --help)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "${1:-}" = "serve" ]; then
  shift
  cmake --build build --target corvane
  exec build/src/cli/corvane serve "$@"
fi
cmake --build build --target corvane-studio
exec build/src/app/corvane-studio "$@"
