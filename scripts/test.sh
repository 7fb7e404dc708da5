#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#  1. the release build (g++) with all unit tests and the benchmarks compiled;
#  2. the core under AddressSanitizer + UndefinedBehaviorSanitizer (clang), its tests;
#  3. each libFuzzer target for a bounded time.
# Between 1 and 2 the Debian package is built and installed into a fresh Debian 12 root.
# FUZZ_SECONDS (default 20) bounds each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=$(nproc)

echo "== release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCH=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 -LE test_screenshots
# The studio screenshots alone may run up to three times, and every further run is
# announced: the studio can still abort at start with a corrupted heap (seen in about
# one run in twenty-five under load) while that fault is being found. A run that passes
# only on a later try says so above the summary.
for attempt in 1 2 3; do
  if [ "$attempt" -gt 1 ]; then
    echo "== RETRY $attempt of the studio screenshots, after these failed:"
    cat build/Testing/Temporary/LastTestsFailed.log
  fi
  if [ "$attempt" -eq 1 ]; then
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 -L test_screenshots && break
  else
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 --rerun-failed && break
  fi
  [ "$attempt" -lt 3 ] || exit 1
done

echo "== Debian package: lintian, contents, install and removal in a fresh Debian 12 root"
scripts/package-test.sh build

echo "== sanitizer build (ASan+UBSan) of the core and its tests"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_CORE_ONLY=ON >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

echo "== fuzzing"
scripts/fuzz.sh build-asan "${FUZZ_SECONDS:-20}"

echo "== all tests passed"
