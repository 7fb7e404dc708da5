#!/usr/bin/env bash
# Instructions per frame of the X11 display capture loop, stage by stage, counted by
# callgrind: unlike CPU time, instruction counts do not depend on what else the machine
# runs, so two builds compare on a busy machine too. Same screen as
# bench/display_capture.sh (a private Xvfb 1920x1080 with an xterm printing across
# it), 60 fps, scaled to 1600 px wide at quality 0.72. Only the capture loop is
# counted (start-up and the X server's own work are not). ffmpeg cannot be compared
# this way here: a library it loads (libhwy) stops under valgrind at start-up.
# Usage: bench/display_profile.sh [BUILD_DIR] (default: build). SECONDS_RUN=6.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
driver="$build/bench/bench_display_capture"
run_seconds=${SECONDS_RUN:-6}

[ -x "$driver" ] || { echo "display_profile: $driver not built (configure with -DCORVANE_BENCH=ON)" >&2; exit 1; }
for tool in Xvfb xterm python3 valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "display_profile: $tool missing (scripts/install-deps.sh test bench)" >&2; exit 1; }
done

animator=$driver
bench_name=display_profile
# shellcheck source=display_screen.sh
source bench/display_screen.sh

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

line=$(valgrind --tool=callgrind --callgrind-out-file="$scratch/corvane.out" \
  --toggle-collect='corvane::X11CaptureSession::run*' \
  "$driver" --seconds "$run_seconds" --fps 60 --max-width 1600 --quality 0.72 2>"$scratch/valgrind.log")
frames=$(sed -n 's/.*frames=\([0-9]*\).*/\1/p' <<<"$line")
[ "${frames:-0}" -gt 0 ] || { cat "$scratch/valgrind.log" >&2; echo "display_profile: no frames" >&2; exit 1; }
callgrind_annotate --inclusive=yes --threshold=100 "$scratch/corvane.out" 2>/dev/null >"$scratch/stages"

echo "Capture loop under callgrind: ${frames} frames of 1920x1080 -> 1600x900; M instructions per frame"
stage() { # label pattern
  local ir
  ir=$(awk -v p="$2" 'index($0, p) { gsub(",", "", $1); print $1; exit }' "$scratch/stages")
  printf '  %-40s %8s\n' "$1" "$(calc "${ir:-0} / $frames / 1000000")"
}
stage "whole loop" "PROGRAM TOTALS"
stage "grab (XShmGetImage, our side)" "X11ScreenGrabber::grab("
stage "change watch (DAMAGE, XFixes, RandR)" "X11ScreenChanges::poll("
stage "monitor re-read" "X11CaptureSession::followMonitor("
stage "pointer position and shape" "X11PointerCursor::update("
stage "pointer drawing" "X11PointerCursor::drawOnto("
stage "scaling (libyuv, RGB)" "FrameScaler::scale("
stage "encode (all of it)" "JpegEncoder::encode("
stage "  to YCbCr 4:2:0 (libyuv)" "ToJ420"
stage "  TurboJPEG" "tjCompressFromYUVPlanes"
stage "hand-over to the frame handler" "WirelessDisplayStreamService::deliverEncodedFrame("
