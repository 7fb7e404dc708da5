# Sourced by the display benchmarks: a private Xvfb 1920x1080 with moving content
# over the whole screen. Expects $animator, a bench_display_capture binary (its
# --animate mode), and $bench_name for messages. Sets $scratch (a temporary folder),
# $pids (processes to end), $xvfb (the X server's pid) and exports DISPLAY; an
# EXIT trap ends the processes and removes the folder.

source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "$bench_name: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$scratch/display")"

# Moving content over the whole screen: an xterm of 320 columns × 83 rows (6×13 font)
# scrolling 20 lines of file names every 8 ms, plus a small box repainted ~250 times
# a second so that every capture tick has something new. The text is paced: an
# unpaced flood keeps the X server's scheduler busy with xterm and delays every
# other client's requests, which would measure xterm rather than the grabbers.
cat >"$scratch/feed.py" <<'PY'
import os, sys, time
names = []
for root, _, files in os.walk('/usr/share'):
    names += [os.path.join(root, f) for f in files]
    if len(names) > 20000:
        break
names = names or ['-']
i = 0
while True:
    sys.stdout.write(''.join(f'{i + n:10d}  {names[(i + n) % len(names)]}\n' for n in range(20)))
    sys.stdout.flush()
    i += 20
    time.sleep(0.008)
PY
xterm -geometry 320x83+0+0 -e python3 "$scratch/feed.py" 2>/dev/null &
pids+=($!)
"$animator" --animate &
pids+=($!)
sleep 2
