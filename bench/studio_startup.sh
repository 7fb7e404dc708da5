#!/usr/bin/env bash
# Cold start and idle cost of corvane-studio, with the fake adb of the Android
# tests (one ready device) and a private session bus.
#  - start (offscreen, no display): from spawn until the view model is ready (server listening, the first
#    device poll's `adb devices -l` answered), median of ROUNDS starts; the same for
#    `corvane serve` (the headless server alone) in the same run, and the ratio;
#  - idle CPU of the running application over IDLE_SECONDS (polling included) with
#    its window hidden, i.e. only its tray icon shown: on a private Xvfb with the
#    tray host trayer, as the application keeps its window open when there is no
#    tray; and its resident memory.
# Usage: bench/studio_startup.sh [BUILD_DIR] (default: build). ROUNDS=5 IDLE_SECONDS=60.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
studio="$build/src/app/corvane-studio"
corvane="$build/src/cli/corvane"
for binary in "$studio" "$corvane"; do
  [ -x "$binary" ] || { echo "studio_startup: $binary not built" >&2; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

mkdir -p "$scratch/tools" "$scratch/scenario" "$scratch/calls"
ln -s "$PWD/tests/support/fakes/adb" "$scratch/tools/adb"
cp tests/core/android/captured/devices-l-linux.txt "$scratch/scenario/devices_-l.out"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$scratch/bus" --print-address=1 > "$scratch/bus.address" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/bus.address" ] && break; sleep 0.05; done
for tool in Xvfb trayer xdotool; do
  command -v "$tool" >/dev/null || { echo "studio_startup: $tool missing (scripts/install-deps.sh bench)" >&2; exit 1; }
done
exec 5> "$scratch/display"
Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
display=":$(cat "$scratch/display")"
DISPLAY=$display trayer --edge top --align right --widthtype request --height 28 --SetDockType true >/dev/null 2>&1 &
pids+=($!)

ROUNDS=${ROUNDS:-5} IDLE_SECONDS=${IDLE_SECONDS:-60} SCRATCH="$scratch" TRAY_DISPLAY="$display" STUDIO="$studio" CORVANE="$corvane" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/bus" python3 - <<'PY'
import glob, json, os, shutil, statistics, subprocess, time, urllib.request

scratch, rounds, idle = os.environ["SCRATCH"], int(os.environ["ROUNDS"]), int(os.environ["IDLE_SECONDS"])
tick = os.sysconf("SC_CLK_TCK")

def environment(home):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen", PATH=scratch + "/tools:/usr/bin:/bin",
               FAKE_ADB_SCENARIO=scratch + "/scenario", FAKE_ADB_RECORD=scratch + "/calls")
    return env

def listening_port(home):
    log = home + "/data/Halvenor/Corvane/logs/corvane.log"
    if not os.path.exists(log): return None
    for line in open(log, encoding="utf-8", errors="replace"):
        if "server listening on" in line:
            return int(json.loads(line)["message"].split(":")[-1].split(" ")[0])
    return None

def healthy(port):
    try:
        return urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/health", timeout=1).status == 200
    except Exception:
        return False

def polled():
    for call in glob.glob(scratch + "/calls/*.call"):
        if open(call, "rb").read().startswith(b"devices\0-l\0"): return True
    return False

def start_studio(n, display=None):
    home = f"{scratch}/studio{n}"
    os.makedirs(home, exist_ok=True)
    shutil.rmtree(scratch + "/calls"); os.makedirs(scratch + "/calls")
    env = environment(home)
    if display: env.update(QT_QPA_PLATFORM="xcb", DISPLAY=display)
    began = time.monotonic()
    process = subprocess.Popen([os.environ["STUDIO"]], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        port = listening_port(home)
        if port and polled() and healthy(port): return process, time.monotonic() - began
        if time.monotonic() - began > 30: raise SystemExit("studio did not get ready")
        time.sleep(0.002)

def start_serve(n):
    home = f"{scratch}/serve{n}"
    os.makedirs(home)
    began = time.monotonic()
    process = subprocess.Popen([os.environ["CORVANE"], "serve", "--port", "0", "--no-bonjour",
                                "--download-dir", home + "/dl"], env=environment(home),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    port = None
    while port is None:
        line = process.stderr.readline()  # the banner, as stdout is not a terminal
        if not line: raise SystemExit("corvane serve ended")
        for word in line.replace("/", " ").split():
            if word.startswith("127.0.0.1:") or word.count(":") == 1 and word.split(":")[-1].isdigit():
                port = int(word.split(":")[-1]); break
    while not healthy(port): time.sleep(0.002)
    return process, time.monotonic() - began

def stop(process):
    process.terminate()
    process.wait(timeout=20)

studio_times, serve_times = [], []
for n in range(rounds):
    process, seconds = start_studio(n); studio_times.append(seconds); stop(process)
    process, seconds = start_serve(n); serve_times.append(seconds); stop(process)
studio_ms, serve_ms = statistics.median(studio_times) * 1000, statistics.median(serve_times) * 1000
print(f"cold start to ready: corvane-studio {studio_ms:.0f} ms, corvane serve {serve_ms:.0f} ms, "
      f"ratio {studio_ms / serve_ms:.2f} (goal: studio under 150 ms)")

# Idle means the window hidden (tray only): devices are polled at the slower pace.
display = os.environ["TRAY_DISPLAY"]
subprocess.run([os.environ["CORVANE"], "settings", "set", "startInMenuBarOnly", "true"],
               env=environment(f"{scratch}/studio{rounds}"), check=True, stdout=subprocess.DEVNULL)
process, _ = start_studio(rounds, display)
time.sleep(2)
shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Corvane —"],
                       env=dict(os.environ, DISPLAY=display), capture_output=True, text=True).stdout.split()
# Without a tray the application would open its window instead.
if shown: raise SystemExit("idle: the studio window is open: no tray icon?")
def cpu_ticks(pid):
    """The process's own CPU time and that of its ended children (the adb runs), in clock ticks."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])
def thread_nanoseconds(pid):
    """CPU time of each running thread in nanoseconds: finer than clock ticks."""
    times = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try: times[task] = int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except OSError: pass
    return times
(own_before, children_before), threads_before, began = cpu_ticks(process.pid), thread_nanoseconds(process.pid), time.monotonic()
calls_before = len(os.listdir(scratch + "/calls"))
time.sleep(idle)
(own_after, children_after), threads_after = cpu_ticks(process.pid), thread_nanoseconds(process.pid)
wall = time.monotonic() - began
rss = next(int(l.split()[1]) for l in open(f"/proc/{process.pid}/status") if l.startswith("VmRSS:"))
calls = len(os.listdir(scratch + "/calls")) - calls_before
stop(process)
threads = sum(t - threads_before.get(task, 0) for task, t in threads_after.items()) / 1e9
print(f"idle over {wall:.0f} s: CPU {100 * (own_after - own_before) / tick / wall:.3f}% in clock ticks, "
      f"{100 * threads / wall:.3f}% by the threads' run time (goal: under 0.1%), resident memory {rss / 1024:.1f} MiB; "
      f"the {calls} adb runs of the polls (the tests' adb is a bash script) took another "
      f"{100 * (children_after - children_before) / tick / wall:.3f}%")
PY
