#!/usr/bin/env bash
# Runs a command with an FTP server (ftp_server.py, pyftpdlib) on a free
# loopback port serving a fresh folder, for test programs under wine that
# cannot start Linux programs themselves. The command gets
#   LUMORA_TEST_FTP_PORT      the port
#   LUMORA_TEST_FTP_USER      the one account's name
#   LUMORA_TEST_FTP_PASSWORD  and password
#   LUMORA_TEST_FTP_ROOT      the served folder as a Windows path (Z:\...)
#
#   tests/services/run_with_ftp.sh COMMAND [ARGS...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/lumora-ftp.XXXXXX)
ftp_pid=
cleanup() {
  if [ -n "$ftp_pid" ]; then kill "$ftp_pid" 2>/dev/null || true; wait "$ftp_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root"
export LUMORA_TEST_FTP_USER=dumper
export LUMORA_TEST_FTP_PASSWORD="pw-$RANDOM"
# pyftpdlib is importable from the system's interpreter only.
/usr/bin/python3 "$here/ftp_server.py" --root "$work/root" --user "$LUMORA_TEST_FTP_USER" \
  --password "$LUMORA_TEST_FTP_PASSWORD" --port-file "$work/ftp.port" >"$work/ftp.out" 2>&1 &
ftp_pid=$!
for _ in $(seq 200); do
  [ -s "$work/ftp.port" ] && break
  kill -0 "$ftp_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -s "$work/ftp.port" ]; then
  export LUMORA_TEST_FTP_PORT=$(cat "$work/ftp.port")
else
  echo "run_with_ftp: the FTP server did not start (its cases will fail)" >&2
  cat "$work/ftp.out" >&2 || true
fi
export LUMORA_TEST_FTP_ROOT="Z:$(printf '%s' "$work/root" | tr '/' '\\')"
set +e
"$@"
rc=$?
set -e
exit $rc
