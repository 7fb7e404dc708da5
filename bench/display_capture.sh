#!/usr/bin/env bash
# Display capture cost: Corvane's pipeline (bench_display_capture) against
# ffmpeg's x11grab + MJPEG encoder, in the same run, on the same private Xvfb
# 1920x1080 screen with an xterm printing continuously across it. Both scale to
# 1600 px wide. For each tool and rate (60 and 30 fps) it prints the delivered fps
# and the CPU seconds per delivered frame, counting the tool's own CPU plus the
# X server's CPU beyond what the moving content alone costs it; then Corvane's
# ratio to ffmpeg (target: at most 0.25, and 60 fps sustained).
# Usage: bench/display_capture.sh [BUILD_DIR] (default: build). DURATION=10 seconds per run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
driver="$build/bench/bench_display_capture"
duration=${DURATION:-10}

[ -x "$driver" ] || { echo "display_capture: $driver not built (configure with -DCORVANE_BENCH=ON)" >&2; exit 1; }
for tool in Xvfb xterm ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "display_capture: $tool missing (scripts/install-deps.sh test bench)" >&2; exit 1; }
done

animator=$driver
bench_name=display_capture
# shellcheck source=display_screen.sh
source bench/display_screen.sh

ticks=$(getconf CLK_TCK)
# CPU seconds the X server has used so far.
xserver_cpu() { awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$xvfb/stat"; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

# What the X server spends on drawing the content alone, per second: the part of
# its CPU that neither grabber causes. Measured again before each pair of runs.
content_rate=0
measure_content() {
  local before after
  before=$(xserver_cpu); sleep "$duration"; after=$(xserver_cpu)
  content_rate=$(calc "($after - $before) / $duration")
  echo "X server CPU for the moving content alone: ${content_rate} s/s"
}

# Prints "fps cpu_per_frame_ms" for the last run and echoes the details.
report() { # name frames wall tool_cpu x_cpu
  local extra
  extra=$(calc "$5 - $content_rate * $3"); extra=$(calc "($extra > 0) ? $extra : 0")
  local fps per_frame
  fps=$(calc "$2 / $3")
  per_frame=$(calc "($4 + $extra) * 1000 / (($2 > 0) ? $2 : 1)")
  printf '%-22s fps %7s  frames %5s  tool cpu %7ss  X cpu +%7ss  cpu/frame %7s ms\n' "$1" "$fps" "$2" "$4" "$extra" "$per_frame" >&2
  echo "$fps $per_frame"
}

run_corvane() { # fps
  local x0 x1 line
  x0=$(xserver_cpu)
  line=$("$driver" --seconds "$duration" --fps "$1" --max-width 1600 --quality 0.72)
  x1=$(xserver_cpu)
  local frames wall cpu
  frames=$(sed -n 's/.*frames=\([0-9]*\).*/\1/p' <<<"$line")
  wall=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")
  cpu=$(sed -n 's/.*cpu=\([0-9.]*\).*/\1/p' <<<"$line")
  report "corvane ${1} fps" "$frames" "$wall" "$cpu" "$(calc "$x1 - $x0")"
}

run_ffmpeg() { # fps
  local x0 x1 start end
  x0=$(xserver_cpu)
  start=$(date +%s.%N)
  { TIMEFORMAT='%U %S'; time ffmpeg -hide_banner -nostdin -f x11grab -framerate "$1" -video_size 1920x1080 \
      -i "$DISPLAY" -t "$duration" -vf scale=1600:-2 -pix_fmt yuvj420p -fps_mode vfr -c:v mjpeg -q:v 5 \
      -f null - 2>"$scratch/ffmpeg.log"; } 2>"$scratch/time"
  end=$(date +%s.%N)
  x1=$(xserver_cpu)
  local frames cpu
  frames=$(tr '\r' '\n' <"$scratch/ffmpeg.log" | grep -o 'frame= *[0-9]*' | tail -1 | tr -dc '0-9')
  cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$scratch/time")
  report "ffmpeg ${1} fps" "${frames:-0}" "$(calc "$end - $start")" "$cpu" "$(calc "$x1 - $x0")"
}

echo "Each run: ${duration} s, 1920x1080 -> 1600x900, JPEG quality 72 (Corvane) / -q:v 5 (ffmpeg)"
for rate in 60 30; do
  measure_content
  read -r c_fps c_ms < <(run_corvane "$rate")
  read -r f_fps f_ms < <(run_ffmpeg "$rate")
  ratio=$(calc "$c_ms / (($f_ms > 0) ? $f_ms : 1)")
  echo "${rate} fps: corvane ${c_fps} fps, ${c_ms} ms CPU/frame; ffmpeg ${f_fps} fps, ${f_ms} ms CPU/frame; ratio ${ratio} (target <= 0.25)"
done
