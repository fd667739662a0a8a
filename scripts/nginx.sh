# Sourced by the scripts that need a content server (the demo, the download
# benchmark, the Windows tests' wrapper):
#   start_nginx ROOT WORK [ACCESS_LOG] [DIRECTIVES] [SERVER]
# serves ROOT with nginx on a free loopback port, keeping its config, logs
# and temporary files in WORK (ACCESS_LOG: a file, or off by default;
# DIRECTIVES: more lines for the http block, e.g. "limit_rate 200k;";
# SERVER: a whole server block to use instead of the plain one, in which
# "@PORT@" stands for the port and "@ROOT@" for ROOT). Sets
# nginx_pid, nginx_port and nginx_url ("http://127.0.0.1:PORT/"); returns 1
# with nginx's error log on stderr when it does not come up.
#   stop_nginx
# stops it again (safe to call when none runs).
nginx_pid=
nginx_port=
nginx_url=

start_nginx() {
  local root=$1 work=$2 access=${3:-off} directives=${4:-}
  local server=${5:-'server { listen 127.0.0.1:@PORT@; root @ROOT@; location / { } }'}
  mkdir -p "$work/tmp"
  local attempt
  for attempt in 1 2 3 4 5; do
    nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    local block=${server//@PORT@/$nginx_port}
    block=${block//@ROOT@/$root}
    cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log error;
events { worker_connections 1024; }
http {
  access_log $access;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  $directives
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  $block
}
CONF
    /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
    nginx_pid=$!
    local _
    for _ in $(seq 100); do
      kill -0 "$nginx_pid" 2>/dev/null || break
      if python3 -c "import socket; socket.create_connection(('127.0.0.1',$nginx_port),1)" 2>/dev/null; then
        nginx_url="http://127.0.0.1:$nginx_port/"
        return 0
      fi
      sleep 0.05
    done
    stop_nginx
  done
  echo "nginx did not start" >&2
  cat "$work/error.log" >&2 || true
  return 1
}

stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  nginx_pid=
}
