#!/usr/bin/env bash
# Runs a command with an nginx serving a fresh folder on a free loopback
# port, and the fault server (fault_server.py) serving the same folder, for
# test programs that cannot start Linux programs themselves (the Windows
# build under wine). The command gets
#   LUMORA_TEST_NGINX_URL   http://127.0.0.1:PORT/
#   LUMORA_TEST_NGINX_ROOT  the served folder as a Windows path (Z:\...)
#   LUMORA_TEST_NGINX_DIR   the served folder as a Linux path
#   LUMORA_TEST_FAULT_URL   http://127.0.0.1:PORT2/ (MODE/ARG/<path> below it)
#   LUMORA_TEST_STATS_URL   http://127.0.0.1:PORT3/ (tests/services/stats_server.py)
# and may write files into that folder before fetching them.
#
#   tests/download/run_with_nginx.sh COMMAND [ARGS...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/lumora-nginx.XXXXXX)
# shellcheck source=../../scripts/nginx.sh
. "$here/../../scripts/nginx.sh"
fault_pid=
stats_pid=
cleanup() {
  stop_nginx
  if [ -n "$fault_pid" ]; then kill "$fault_pid" 2>/dev/null || true; wait "$fault_pid" 2>/dev/null || true; fi
  if [ -n "$stats_pid" ]; then kill "$stats_pid" 2>/dev/null || true; wait "$stats_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
start_nginx "$work/www" "$work" || exit 1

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

python3 "$here/../services/stats_server.py" --port-file "$work/stats.port" \
  >"$work/stats.out" 2>&1 &
stats_pid=$!
for _ in $(seq 100); do
  [ -s "$work/stats.port" ] && break
  kill -0 "$stats_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -s "$work/stats.port" ]; then
  export LUMORA_TEST_STATS_URL="http://127.0.0.1:$(cat "$work/stats.port")/"
else
  echo "run_with_nginx: the statistics server did not start (its cases will fail)" >&2
  cat "$work/stats.out" >&2 || true
fi

export LUMORA_TEST_NGINX_URL="$nginx_url"
export LUMORA_TEST_NGINX_DIR="$work/www"
export LUMORA_TEST_NGINX_ROOT="Z:$(printf '%s' "$work/www" | tr '/' '\\')"
set +e
"$@"
rc=$?
set -e
exit $rc
