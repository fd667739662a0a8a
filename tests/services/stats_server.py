#!/usr/bin/env python3
"""A stand-in for the statistics service, for the launcher's tests. Loopback
only. Records the raw target of every request it gets, in arrival order,
and answers by the first path segment:

  /status/CODE/...  answers CODE (200, 300, 301, 500, ...) with a short body
  /stall/0/...      sends nothing until the client gives up (or 60 s pass)
  anything else     200
  /__requests       the recorded targets, one per line (not recorded itself)

It binds an ephemeral port and writes it to --port-file once listening.
"""
import argparse
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

RECORDED = []
LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet
        pass

    def _answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        if 300 <= code < 400:
            self.send_header("Location", "/elsewhere")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/__requests":
            with LOCK:
                body = "".join(p + "\n" for p in RECORDED).encode("latin-1")
            self._answer(200, body)
            return
        with LOCK:
            RECORDED.append(self.path)
        parts = self.path.split("/")
        mode = parts[1] if len(parts) > 1 else ""
        if mode == "status" and len(parts) > 2 and parts[2].isdigit():
            self._answer(int(parts[2]), b"status\n")
        elif mode == "stall":
            time.sleep(60)
        else:
            self._answer(200, b"ok\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
