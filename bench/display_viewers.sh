#!/usr/bin/env bash
# Display streaming to many browsers: `corvane serve --display --fps 60 --max-width 1600
# --quality 0.72` on a private Xvfb 1920x1080 with moving content, with 8 loopback
# MJPEG viewers attached, one of them reading slowly on purpose (SLOW_RATE bytes/s).
# Prints each viewer's frames and rate, the capture's own rate from the server's
# status lines, the server's CPU, and its resident memory sampled once a second
# while the viewers watch (flat: the slow viewer must not make it grow).
# Usage: bench/display_viewers.sh [BUILD_DIR] (default: build). DURATION=60 seconds,
# VIEWERS=8, SLOW_RATE=262144.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corvane="$build/src/cli/corvane"
viewer_client="$build/bench/bench_display_viewers"
animator="$build/bench/bench_display_capture"
duration=${DURATION:-60}
viewer_count=${VIEWERS:-8}
slow_rate=${SLOW_RATE:-262144}
bench_name=display_viewers

for binary in "$corvane" "$viewer_client" "$animator"; do
  [ -x "$binary" ] || { echo "display_viewers: $binary not built (configure with -DCORVANE_BENCH=ON)" >&2; exit 1; }
done
for tool in Xvfb xterm python3; do
  command -v "$tool" >/dev/null || { echo "display_viewers: $tool missing (scripts/install-deps.sh test bench)" >&2; exit 1; }
done

# shellcheck source=display_screen.sh
source bench/display_screen.sh

token=$(python3 -c 'import secrets; print(secrets.token_hex(12))')
XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" "$corvane" serve --port 0 --no-bonjour \
  --token "$token" --download-dir "$scratch/downloads" \
  --display --fps 60 --max-width 1600 --quality 0.72 >"$scratch/serve.out" 2>"$scratch/serve.err" </dev/null &
serve_pid=$!
pids+=("$serve_pid")
for _ in $(seq 100); do grep -q '^corvane: listening on' "$scratch/serve.err" && break; sleep 0.05; done
port=$(sed -n 's|^corvane: listening on http://[^:]*:\([0-9]*\)/$|\1|p' "$scratch/serve.err")
[ -n "$port" ] || { cat "$scratch/serve.err" >&2; echo "display_viewers: corvane serve did not start" >&2; exit 1; }
sleep 2

ticks=$(getconf CLK_TCK)
cpu_seconds() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$serve_pid/status"; }

echo "corvane serve --display --fps 60 --max-width 1600 --quality 0.72 on Xvfb 1920x1080, moving content"
echo "$viewer_count loopback viewers, 1 reading at most $slow_rate bytes/s, for $duration s"
rss_before=$(rss_kib)
cpu_before=$(cpu_seconds "$serve_pid")
lines_before=$(wc -l <"$scratch/serve.out")
# Bounded: the client stops itself after DURATION; timeout guards against a hang.
timeout $((duration + 30)) "$viewer_client" --port "$port" --token "$token" --viewers "$viewer_count" --slow 1 \
  --slow-bytes-per-second "$slow_rate" --seconds "$duration" >"$scratch/viewers.out" &
client_pid=$!
: >"$scratch/rss"
for _ in $(seq "$duration"); do
  sleep 1
  rss_kib >>"$scratch/rss"
done
wait "$client_pid"
cpu_after=$(cpu_seconds "$serve_pid")
cat "$scratch/viewers.out"

# The capture's rate while the viewers watched: frames sent between the first and last status line.
tail -n +"$((lines_before + 1))" "$scratch/serve.out" | grep '^display: ' | awk '
  { frames[NR] = $2 }
  END {
    if (NR < 2) { print "capture: no status lines"; exit }
    printf "capture: %d frames in %d s, %.1f fps\n", frames[NR] - frames[1], NR - 1, (frames[NR] - frames[1]) / (NR - 1)
  }'
awk -v b="$cpu_before" -v a="$cpu_after" -v d="$duration" \
  'BEGIN { printf "corvane serve CPU: %.2f s over %d s (%.0f%% of one core)\n", a - b, d, 100 * (a - b) / d }'
# Memory: the first and last 10 samples' medians, the range, and the growth between them.
python3 - "$scratch/rss" "$rss_before" <<'PY'
import statistics, sys
samples = [int(line) for line in open(sys.argv[1]) if line.strip()]
before = int(sys.argv[2])
window = max(1, min(10, len(samples) // 3))
first, last = statistics.median(samples[:window]), statistics.median(samples[-window:])
print(f"resident memory: {before / 1024:.1f} MiB before viewers; over {len(samples)} s min {min(samples) / 1024:.1f}, "
      f"max {max(samples) / 1024:.1f} MiB; median of first {window} s {first / 1024:.1f} MiB, "
      f"of last {window} s {last / 1024:.1f} MiB, growth {(last - first) / 1024:+.1f} MiB")
PY
