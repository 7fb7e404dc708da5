#!/usr/bin/env bash
# Loads GET /api/v1/health of `corvane serve` and of nginx (one request per
# connection, a fixed JSON answer) with wrk on loopback in the same run, and
# prints requests/s, p99 latency and Corvane's ratio to nginx, plus the
# resident memory of an idle `corvane serve`.
# The two servers are loaded in turns, ROUNDS times, and each figure is the
# median of its rounds, so that other load on the machine hits both alike.
# Usage: bench/http_health.sh [BUILD_DIR] (default: build). DURATION=10 ROUNDS=3 CONNECTIONS=32 THREADS=2.
# corvane serve accepts at most 32 connections from one address, so CONNECTIONS is capped there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corvane="$build/src/cli/corvane"
duration=${DURATION:-10}
rounds=${ROUNDS:-3}
connections=${CONNECTIONS:-32}
if [ "$connections" -gt 32 ]; then connections=32; fi
threads=${THREADS:-2}

[ -x "$corvane" ] || { echo "http_health: $corvane not built" >&2; exit 1; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
for tool in wrk "$nginx_bin"; do
  command -v "$tool" >/dev/null || { echo "http_health: $tool missing (scripts/install-deps.sh bench)" >&2; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# --- corvane serve
XDG_DATA_HOME="$scratch/data" "$corvane" serve --port 0 --pin 123456 --no-bonjour \
  --download-dir "$scratch/downloads" > "$scratch/corvane.out" 2> "$scratch/corvane.err" &
corvane_pid=$!
pids+=("$corvane_pid")
for _ in $(seq 100); do grep -q '^corvane: listening on' "$scratch/corvane.err" && break; sleep 0.05; done
corvane_port=$(sed -n 's|^corvane: listening on http://[^:]*:\([0-9]*\)/$|\1|p' "$scratch/corvane.err")
[ -n "$corvane_port" ] || { cat "$scratch/corvane.err" >&2; echo "http_health: corvane did not start" >&2; exit 1; }
sleep 0.5
idle_rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$corvane_pid/status")
idle_anon_kib=$(awk '/^RssAnon:/ {print $2}' "/proc/$corvane_pid/status")

# --- nginx: keepalive off, a fixed JSON answer
nginx_port=$(free_port)
mkdir -p "$scratch/nginx"
cat > "$scratch/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $scratch/nginx/body;
  proxy_temp_path $scratch/nginx/proxy;
  fastcgi_temp_path $scratch/nginx/fastcgi;
  uwsgi_temp_path $scratch/nginx/uwsgi;
  scgi_temp_path $scratch/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/v1/health {
      default_type "application/json; charset=utf-8";
      return 200 '{"app":"Corvane","displayStreaming":false,"hostName":"bench","port":$nginx_port,"protocolVersion":1,"requiresAuth":true,"status":"ok"}';
    }
  }
}
CONF
"$nginx_bin" -p "$scratch/nginx" -c "$scratch/nginx/nginx.conf" 2> "$scratch/nginx/start.log" &
pids+=("$!")
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$nginx_port/api/v1/health" >/dev/null && break; sleep 0.05; done

# Prints "requests_per_second p99_milliseconds" for one wrk run.
load() {
  wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$1" > "$scratch/wrk.out"
  awk '
    /^Requests\/sec:/ { rps = $2 }
    $1 == "99%" {
      v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
      if (unit == "us") v = v / 1000; else if (unit == "s") v = v * 1000
      p99 = v
    }
    /Non-2xx|Socket errors/ { errors = errors $0 "; " }
    END { printf "%.0f %.2f %s\n", rps, p99, errors }' "$scratch/wrk.out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

url_path=/api/v1/health
: > "$scratch/nginx.runs"
: > "$scratch/corvane.runs"
nginx_errors="" corvane_errors=""
for _ in $(seq "$rounds"); do
  read -r rps p99 errors < <(load "http://127.0.0.1:$nginx_port$url_path")
  echo "$rps $p99" >> "$scratch/nginx.runs"; nginx_errors+="${errors:-}"
  read -r rps p99 errors < <(load "http://127.0.0.1:$corvane_port$url_path")
  echo "$rps $p99" >> "$scratch/corvane.runs"; corvane_errors+="${errors:-}"
done
nginx_rps=$(cut -d' ' -f1 "$scratch/nginx.runs" | median)
nginx_p99=$(cut -d' ' -f2 "$scratch/nginx.runs" | median)
corvane_rps=$(cut -d' ' -f1 "$scratch/corvane.runs" | median)
corvane_p99=$(cut -d' ' -f2 "$scratch/corvane.runs" | median)
after_rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$corvane_pid/status")

printf 'median of %s rounds of %ss, %s connections\n' "$rounds" "$duration" "$connections"
printf '%-8s %12s %10s\n' "server" "requests/s" "p99 ms"
printf '%-8s %12s %10s %s\n' "nginx" "$nginx_rps" "$nginx_p99" "${nginx_errors:-}"
printf '%-8s %12s %10s %s\n' "corvane" "$corvane_rps" "$corvane_p99" "${corvane_errors:-}"
awk -v cr="$corvane_rps" -v nr="$nginx_rps" -v cp="$corvane_p99" -v np="$nginx_p99" 'BEGIN {
  printf "ratio corvane/nginx: requests/s %.2f (target >= 1.00), p99 %.2f (target <= 2.00)\n", cr / nr, (np > 0 ? cp / np : 0)
}'
awk -v idle="$idle_rss_kib" -v anon="$idle_anon_kib" -v after="$after_rss_kib" 'BEGIN {
  printf "corvane serve resident memory: idle %.1f MiB (target < 8 MiB; %.1f MiB of it anonymous, the rest shared library pages), after the load %.1f MiB\n", idle / 1024, anon / 1024, after / 1024
}'
