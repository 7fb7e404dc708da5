#!/usr/bin/env bash
# Installs what is missing, builds Corvane and runs it.
# Until the desktop shell lands this starts the headless companion server;
# extra arguments go to `corvane serve` (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target corvane
exec build/src/cli/corvane serve "$@"
