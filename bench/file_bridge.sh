#!/usr/bin/env bash
# Moves one file of SIZE_MIB (default 1024) through `corvane serve` and through
# nginx on loopback in the same run: an upload with the digest header (nginx:
# a PUT stored by its DAV module, no hashing) and a download of a queued file
# (nginx: a static file with sendfile). Prints each rate, Corvane's ratio to
# nginx, and the highest resident memory of `corvane serve` during each.
# Usage: bench/file_bridge.sh [BUILD_DIR] (default: build). SIZE_MIB=1024.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
corvane="$build/src/cli/corvane"
size_mib=${SIZE_MIB:-1024}

[ -x "$corvane" ] || { echo "file_bridge: $corvane not built" >&2; exit 1; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
for tool in curl sha256sum "$nginx_bin"; do
  command -v "$tool" >/dev/null || { echo "file_bridge: $tool missing (scripts/install-deps.sh bench)" >&2; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$scratch/files" "$scratch/corvane-in" "$scratch/nginx/www" "$scratch/nginx/up" "$scratch/nginx/tmp"
file="$scratch/files/payload.bin"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$file"
digest=$(sha256sum "$file" | cut -d' ' -f1)
ln "$file" "$scratch/nginx/www/payload.bin"
# nginx's workers run as another user when started by root.
chmod a+rx "$scratch" "$scratch/files" "$scratch/nginx" "$scratch/nginx/www"
chmod a+r "$file"
chmod a+rwx "$scratch/nginx/up" "$scratch/nginx/tmp"

# --- corvane serve, with the file queued
XDG_DATA_HOME="$scratch/data" "$corvane" serve --port 0 --pin 123456 --no-bonjour --no-remote \
  --download-dir "$scratch/corvane-in" --share "$file" > "$scratch/corvane.out" 2> "$scratch/corvane.err" &
corvane_pid=$!
pids+=("$corvane_pid")
for _ in $(seq 600); do grep -q '"event":"shares"' "$scratch/corvane.out" && break; sleep 0.05; done
corvane_port=$(sed -n 's|^corvane: listening on http://[^:]*:\([0-9]*\)/$|\1|p' "$scratch/corvane.err")
share_id=$(grep '"event":"shares"' "$scratch/corvane.out" | head -1 | sed -n 's|.*"id":"\([0-9a-f]*\)".*|\1|p')
[ -n "$corvane_port" ] && [ -n "$share_id" ] || { cat "$scratch/corvane.err" >&2; echo "file_bridge: corvane did not start" >&2; exit 1; }

# --- nginx: DAV PUT into a folder, sendfile for the static file
nginx_port=$(free_port)
cat > "$scratch/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_max_body_size 4g;
  client_body_temp_path $scratch/nginx/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    location /up/ { root $scratch/nginx; dav_methods PUT; create_full_put_path on; }
    location / { root $scratch/nginx/www; }
  }
}
CONF
"$nginx_bin" -p "$scratch/nginx" -c "$scratch/nginx/nginx.conf" 2> "$scratch/nginx/start.log" &
pids+=("$!")
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break; sleep 0.05; done

# Highest VmRSS (KiB) of a process while a command runs.
peak_rss() {
  local pid=$1; shift
  local peak=0 rss
  "$@" > "$scratch/timing" &
  local job=$!
  while kill -0 "$job" 2>/dev/null; do
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "$rss" -gt "$peak" ] && peak=$rss
    sleep 0.1
  done
  wait "$job"
  echo "$peak"
}

# MB/s from the "STATUS SECONDS" curl wrote; a failed transfer ends the run.
rate() {
  read -r status seconds < "$scratch/timing"
  case "$status" in 2??) ;; *) echo "file_bridge: a transfer answered $status" >&2; exit 1 ;; esac
  awk -v bytes="$((size_mib * 1024 * 1024))" -v s="$seconds" 'BEGIN { printf "%.1f", bytes / s / 1e6 }'
}

up_rss=$(peak_rss "$corvane_pid" curl -s -o "$scratch/up.json" -w '%{http_code} %{time_total}' -H 'Expect:' \
  -H 'X-Corvane-Pin: 123456' -H 'X-Corvane-Filename: payload.bin' -H "X-Corvane-Sha256: $digest" \
  -X POST -T "$file" "http://127.0.0.1:$corvane_port/api/v1/upload")
grep -q '"verified":true' "$scratch/up.json" || { cat "$scratch/up.json" >&2; echo "file_bridge: upload failed" >&2; exit 1; }
corvane_up=$(rate)
rm -f "$scratch/corvane-in/payload.bin"

curl -s -o /dev/null -w '%{http_code} %{time_total}' -H 'Expect:' -T "$file" "http://127.0.0.1:$nginx_port/up/payload.bin" > "$scratch/timing"
nginx_up=$(rate)
rm -f "$scratch/nginx/up/payload.bin"

down_rss=$(peak_rss "$corvane_pid" curl -s -o /dev/null -w '%{http_code} %{time_total}' -H 'X-Corvane-Pin: 123456' \
  "http://127.0.0.1:$corvane_port/api/v1/download/$share_id")
corvane_down=$(rate)
curl -s -o /dev/null -w '%{http_code} %{time_total}' "http://127.0.0.1:$nginx_port/payload.bin" > "$scratch/timing"
nginx_down=$(rate)

printf '%s MiB over loopback\n' "$size_mib"
printf 'upload   corvane %8s MB/s  nginx %8s MB/s  ratio %s  corvane peak RSS %s MiB\n' "$corvane_up" "$nginx_up" \
  "$(awk -v a="$corvane_up" -v b="$nginx_up" 'BEGIN { printf "%.2f", a / b }')" "$((up_rss / 1024))"
printf 'download corvane %8s MB/s  nginx %8s MB/s  ratio %s  corvane peak RSS %s MiB\n' "$corvane_down" "$nginx_down" \
  "$(awk -v a="$corvane_down" -v b="$nginx_down" 'BEGIN { printf "%.2f", a / b }')" "$((down_rss / 1024))"
