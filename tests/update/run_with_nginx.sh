#!/usr/bin/env bash
# Runs a command with an nginx serving a fresh folder on a free loopback
# port, and the fault server (fault_server.py) serving the same folder, for
# test programs that cannot start Linux programs themselves (the Windows
# build under wine). The command gets
#   LUMORA_TEST_NGINX_URL   http://127.0.0.1:PORT/
#   LUMORA_TEST_NGINX_ROOT  the served folder as a Windows path (Z:\...)
#   LUMORA_TEST_NGINX_DIR   the served folder as a Linux path
#   LUMORA_TEST_FAULT_URL   http://127.0.0.1:PORT2/ (MODE/ARG/<path> below it)
# and may write files into that folder before fetching them.
#
#   tests/update/run_with_nginx.sh COMMAND [ARGS...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/lumora-nginx.XXXXXX)
pid=
fault_pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  if [ -n "$fault_pid" ]; then kill "$fault_pid" 2>/dev/null || true; wait "$fault_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/tmp"
for attempt in 1 2 3 4 5; do
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log error;
events { worker_connections 256; }
http {
  access_log off;
  default_type application/octet-stream;
  sendfile on;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  server { listen 127.0.0.1:$port; root $work/www; location / { } }
}
CONF
  /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
  pid=$!
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null; then
      break 2
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
if [ -z "$pid" ]; then
  echo "run_with_nginx: nginx did not start" >&2
  cat "$work/error.log" >&2 || true
  exit 1
fi

python3 "$here/fault_server.py" --root "$work/www" --port-file "$work/fault.port" \
  >"$work/fault.out" 2>&1 &
fault_pid=$!
for _ in $(seq 100); do
  [ -s "$work/fault.port" ] && break
  kill -0 "$fault_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -s "$work/fault.port" ]; then
  export LUMORA_TEST_FAULT_URL="http://127.0.0.1:$(cat "$work/fault.port")/"
else
  echo "run_with_nginx: the fault server did not start (its cases will fail)" >&2
  cat "$work/fault.out" >&2 || true
fi

export LUMORA_TEST_NGINX_URL="http://127.0.0.1:$port/"
export LUMORA_TEST_NGINX_DIR="$work/www"
export LUMORA_TEST_NGINX_ROOT="Z:$(printf '%s' "$work/www" | tr '/' '\\')"
set +e
"$@"
rc=$?
set -e
exit $rc
