#!/usr/bin/env bash
# Runs every libFuzzer target of a build tree for a bounded time each.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
# Seeds come from fuzz/corpus/<target>/ when present; new inputs go to a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?build directory}
seconds=${2:-20}

shopt -s nullglob
found=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  scratch=$(mktemp -d)
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "-- $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$scratch" "${seeds[@]}" > "$scratch.log" 2>&1; then
    tail -n 60 "$scratch.log"
    echo "fuzz: $name failed" >&2
    rm -rf "$scratch" "$scratch.log"
    exit 1
  fi
  grep -E '^(#[0-9]+ *DONE|Done )' "$scratch.log" | tail -n 1 || true
  rm -rf "$scratch" "$scratch.log"
done
[ "$found" = 1 ] || echo "fuzz: no targets in $build/fuzz"
