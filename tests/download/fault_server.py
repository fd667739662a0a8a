#!/usr/bin/env python3
"""A small HTTP server for the download engine's tests: faults nginx cannot
show. Loopback only. Serves files from --root under /MODE/ARG/<path>:

  plain/0/<path>    the file, with Range support (206, 416)
  stall/N/<path>    headers and the first N bytes, then nothing until the
                    client gives up (or 60 s pass)
  drop/N/<path>     headers announcing the whole file, N bytes, then the
                    connection is closed
  fail/K/<path>     the first K requests for <path> answer 500 with an HTML
                    body; later ones serve the file (with ranges)
  rate/BPS/<path>   the file at about BPS bytes per second
  status/CODE/<path> always answers CODE with a short body
  norange/0/<path>  the whole file with 200, ignoring Range
  oversize/N/<path> the file followed by N more bytes, all announced; the
                    bytes that reached the socket are remembered
  sent/0/<path>     the number of bytes the last oversize answer for <path>
                    got out before the client hung up, as text

It binds an ephemeral port and writes it to --port-file once listening.
"""
import argparse
import os
import re
import socketserver
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

COUNTS = {}
COUNTS_LOCK = threading.Lock()
SENT = {}
ROOT = "."


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet
        pass

    def _file(self, rel):
        path = os.path.normpath(os.path.join(ROOT, rel))
        if not path.startswith(os.path.abspath(ROOT)) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def _send_error_page(self, code, text):
        body = ("<html><body><h1>%d %s</h1>%s</body></html>" % (code, text, "x" * 300)).encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def _range_start(self, size):
        header = self.headers.get("Range")
        if not header:
            return 0, False
        m = re.match(r"bytes=(\d+)-$", header.strip())
        if not m:
            return 0, False
        return int(m.group(1)), True

    def _send_file(self, data, rate=0, limit=None, stall_after=None, ignore_range=False):
        start, ranged = (0, False) if ignore_range else self._range_start(len(data))
        if ranged and start >= len(data):
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(data))
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        body = data[start:]
        self.send_response(206 if ranged else 200)
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if stall_after is not None:
            self.wfile.write(body[:stall_after])
            self.wfile.flush()
            deadline = time.time() + 60
            while time.time() < deadline:
                time.sleep(0.1)
            return
        if limit is not None:
            self.wfile.write(body[:limit])
            self.wfile.flush()
            return
        if rate > 0:
            chunk = max(1024, rate // 20)
            sent = 0
            began = time.time()
            while sent < len(body):
                piece = body[sent:sent + chunk]
                self.wfile.write(piece)
                self.wfile.flush()
                sent += len(piece)
                ahead = sent / rate - (time.time() - began)
                if ahead > 0:
                    time.sleep(ahead)
            return
        self.wfile.write(body)

    def _send_oversize(self, rel, data, extra):
        with COUNTS_LOCK:
            SENT[rel] = 0
        whole = len(data) + extra
        start, ranged = self._range_start(whole)
        self.send_response(206 if ranged else 200)
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, whole - 1, whole))
        self.send_header("Content-Length", str(whole - start))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = 65536
        at = start
        try:
            while at < whole:
                if at < len(data):
                    piece = data[at:at + chunk]
                else:
                    piece = b"z" * min(chunk, whole - at)
                self.wfile.write(piece)
                self.wfile.flush()
                at += len(piece)
                with COUNTS_LOCK:
                    SENT[rel] = at - start
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        parts = self.path.lstrip("/").split("/", 2)
        if len(parts) < 3:
            self._send_error_page(404, "Not Found")
            return
        mode, arg, rel = parts
        try:
            if mode == "status":
                self._send_error_page(int(arg), "Status")
                return
            if mode == "sent":
                with COUNTS_LOCK:
                    body = str(SENT.get(rel, -1)).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            data = self._file(rel)
            if data is None:
                self._send_error_page(404, "Not Found")
                return
            if mode == "plain":
                self._send_file(data)
            elif mode == "stall":
                self._send_file(data, stall_after=int(arg))
            elif mode == "drop":
                self._send_file(data, limit=int(arg))
            elif mode == "fail":
                with COUNTS_LOCK:
                    COUNTS[rel] = COUNTS.get(rel, 0) + 1
                    count = COUNTS[rel]
                if count <= int(arg):
                    self._send_error_page(500, "Internal Server Error")
                else:
                    self._send_file(data)
            elif mode == "rate":
                self._send_file(data, rate=int(arg))
            elif mode == "norange":
                self._send_file(data, ignore_range=True)
            elif mode == "oversize":
                self._send_oversize(rel, data, int(arg))
            else:
                self._send_error_page(404, "Not Found")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global ROOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    ROOT = os.path.abspath(args.root)
    server = Server(("127.0.0.1", 0), Handler)
    tmp = args.port_file + ".part"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
