#!/usr/bin/env bash
# The wireless display on a Wayland desktop: `corvane serve --display --capture portal`
# taking a 1920x1080 60 fps PipeWire node (GStreamer's moving ball) through the test
# ScreenCast portal, to 1600 px wide at quality 0.72 with one loopback viewer, against
# `gst-launch-1.0 pipewiresrc ! videoconvert ! videoscale ! jpegenc quality=72` on the
# same node in the same run. Prints fps and CPU ms per frame for both and the ratio,
# Corvane's resident memory over the run, and its idle cost on a still picture.
# PipeWire runs on a private runtime directory and session bus; nothing of the desktop is used.
# Usage: bench/display_wayland.sh [BUILD_DIR] (default: build). DURATION=20 seconds per run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corvane="$build/src/cli/corvane"
portal="$build/tests/core/display/corvane_test_fake_screencast_portal"
duration=${DURATION:-20}

for binary in "$corvane" "$portal"; do
  [ -x "$binary" ] || { echo "display_wayland: $binary not built (build the targets corvane and test_display)" >&2; exit 1; }
done
for tool in pipewire pw-cli gst-launch-1.0 dbus-daemon python3 curl; do
  command -v "$tool" >/dev/null || { echo "display_wayland: $tool missing (scripts/install-deps.sh test bench)" >&2; exit 1; }
done

source bench/bench_common.sh
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --nofork --nopidfile >/dev/null 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
pipewire >"$scratch/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.05; done

producer() { # pattern
  gst-launch-1.0 -q videotestsrc is-live=true pattern="$1" ! \
    video/x-raw,format=BGRx,width=1920,height=1080,framerate=60/1 ! \
    pipewiresink mode=provide client-name=corvane-bench-producer >/dev/null 2>&1 &
  producer_pid=$!
  pids+=("$producer_pid")
  sleep 1
}
producer ball
"$portal" corvane-bench-producer >"$scratch/portal.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^ready' "$scratch/portal.log" && break; sleep 0.05; done
node=$(pw-cli ls Node 2>/dev/null | awk '/^\tid /{ id=$2 } /node.name = "corvane-bench-producer"/{ sub(",", "", id); print id; exit }')
[ -n "$node" ] || { echo "display_wayland: the producer's node did not appear" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_seconds() { awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

# ---- GStreamer on the same node ----
start=$(date +%s.%N)
{ TIMEFORMAT='%U %S'; time timeout -s INT "$duration" gst-launch-1.0 -q pipewiresrc path="$node" ! videoconvert ! \
    videoscale ! video/x-raw,width=1600 ! jpegenc quality=72 ! filesink location="$scratch/gst.mjpg" \
    >/dev/null 2>&1 || true; } 2>"$scratch/gst.time"
end=$(date +%s.%N)
# Each JPEG starts with FF D8 FF; entropy-coded data never holds FF D8.
gst_frames=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().count(b"\xff\xd8\xff"))' "$scratch/gst.mjpg")
rm -f "$scratch/gst.mjpg"
gst_cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$scratch/gst.time")
gst_fps=$(calc "$gst_frames / ($end - $start)")
gst_ms=$(calc "$gst_cpu * 1000 / (($gst_frames > 0) ? $gst_frames : 1)")

# ---- Corvane ----
token=$(python3 -c 'import secrets; print(secrets.token_hex(12))')
XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" "$corvane" serve --port 0 --no-bonjour \
  --token "$token" --download-dir "$scratch/downloads" --display --capture portal \
  --fps 60 --max-width 1600 --quality 0.72 >"$scratch/serve.out" 2>"$scratch/serve.err" </dev/null &
serve_pid=$!
pids+=("$serve_pid")
for _ in $(seq 200); do grep -q '^corvane: listening on' "$scratch/serve.err" && break; sleep 0.05; done
port=$(sed -n 's|^corvane: listening on http://[^:]*:\([0-9]*\)/$|\1|p' "$scratch/serve.err")
[ -n "$port" ] || { cat "$scratch/serve.err" >&2; echo "display_wayland: corvane serve did not start" >&2; exit 1; }
sleep 1
cpu_before=$(cpu_seconds "$serve_pid")
lines_before=$(wc -l <"$scratch/serve.err")
# One viewer reading the MJPEG stream as a browser would.
curl -s -N --max-time "$duration" "http://127.0.0.1:$port/stream/display.mjpg?token=$token" \
  -o "$scratch/viewer.mjpg" &
client_pid=$!
: >"$scratch/rss"
for _ in $(seq "$duration"); do sleep 1; rss_kib "$serve_pid" >>"$scratch/rss"; done
wait "$client_pid" || true
cpu_after=$(cpu_seconds "$serve_pid")
frames=$(tail -n +"$((lines_before + 1))" "$scratch/serve.err" | { grep "^display: " || true; } | awk '{ f[NR] = $2 } END { print (NR < 2) ? 0 : f[NR] - f[1] }')
[ "$frames" -gt 0 ] || { cat "$scratch/serve.err" "$scratch/portal.log" >&2; echo "display_wayland: no frames" >&2; exit 1; }
seconds=$(tail -n +"$((lines_before + 1))" "$scratch/serve.err" | grep -c '^display: ' || true)
corvane_fps=$(calc "$frames / (($seconds > 1) ? $seconds - 1 : 1)")
corvane_ms=$(calc "($cpu_after - $cpu_before) * 1000 / (($corvane_fps > 0) ? $corvane_fps * $duration : 1)")

echo "1920x1080 60 fps PipeWire node -> 1600 px, JPEG quality 72, ${duration} s each"
echo "viewer: $(grep -c -a 'Content-Type: image/jpeg' "$scratch/viewer.mjpg") frames received"
printf '%-10s fps %6s  cpu/frame %7s ms\n' gstreamer "$gst_fps" "$gst_ms"
printf '%-10s fps %6s  cpu/frame %7s ms\n' corvane "$corvane_fps" "$corvane_ms"
echo "ratio (corvane / gstreamer cpu per frame): $(calc "$corvane_ms / (($gst_ms > 0) ? $gst_ms : 1)")"
python3 - "$scratch/rss" <<'PY'
import statistics, sys
s = [int(l) for l in open(sys.argv[1]) if l.strip()]
w = max(1, min(5, len(s) // 3))
print(f"corvane resident memory: min {min(s)/1024:.1f} MiB, max {max(s)/1024:.1f} MiB, "
      f"growth {(statistics.median(s[-w:]) - statistics.median(s[:w]))/1024:+.1f} MiB")
PY

# ---- Idle: a still picture (the producer replaced by a solid colour sends frames, but the
# desktop's compositors send none while nothing changes: measured with the producer paused).
kill -STOP "$producer_pid"
sleep 1
idle_before=$(cpu_seconds "$serve_pid")
sleep 10
idle_after=$(cpu_seconds "$serve_pid")
kill -CONT "$producer_pid"
echo "corvane idle on a still picture: $(calc "($idle_after - $idle_before) * 100 / 10")% of one core"
