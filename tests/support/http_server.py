#!/usr/bin/python3
"""A loopback HTTP/1.1 server for Kestrel's tests (standard library only).

    http_server.py [--port N] [--root DIR] [--routes FILE] [--log FILE]

Listens on 127.0.0.1 (port 0, the default, picks a free port) and prints the
port as the first line of stdout. Connections are kept alive (HTTP/1.1) unless
the request asks for "Connection: close" or a response needs the close to end
its body. One thread per connection.

Lookup of a request target ("/path?query"), first hit wins:
  1. --routes FILE: a JSON object read anew for every request, mapping a target
     to an answer. The full target (path and query) is tried first, then
     the path alone.
  2. --root DIR: the file DIR/<path> (percent-decoded; a path ending in "/"
     serves DIR/<path>/index.html). The query string is ignored here. Paths
     leading outside DIR are not served.
  3. Otherwise "HTTP/1.1 404 Not Found".

Answer (every key optional):
  status             int, default 200
  reason             the reason phrase as sent, default the standard one ("" allowed)
  headers            [[name, value], ...] sent in this order after the status line
  body               text, sent as UTF-8
  body_file          file whose bytes are the body (relative to the routes file)
  body_hex           the body as hex digits ("a4a2 41": spaces ignored)
  location           adds a Location header
  chunked            true: Transfer-Encoding: chunked, in chunks of chunk_size (default 16) bytes
  content_length     sent as Content-Length instead of the body's length; null: no
                     Content-Length at all, the body ends when the connection closes
  delay_seconds      wait before anything of the response is sent
  stall_after_bytes  with stall_seconds: after this many bytes past the head, stop
  stall_seconds      sending for that long, then send the rest
  close_after_bytes  close the connection after this many bytes past the head
  head_drip_seconds  send the head in pieces of drip_bytes (default 1) bytes, this long apart
  body_drip_seconds  the same for what follows the head
  reset              true: read the request, then drop the connection with a reset
  sequence           [answer, ...]: the answers of successive requests to this target,
                     the last one repeated (the other keys are then ignored)
(With chunked, those byte counts include the chunk framing.)
Without "headers", "Content-Type: text/html" is sent. Content-Length is added
unless the answer is chunked or sets content_length.

--log FILE: one JSON line per request, appended as soon as the request is read:
  {"connection": N, "request_line": "GET / HTTP/1.1",
   "headers": [[name, value], ...], "raw": "<request line and headers as received>",
   "time": <seconds since the epoch when the request had been read>}
N counts the connections from 1, so requests with the same N shared a connection.

--tls-cert FILE --tls-key FILE: speak HTTPS with that certificate (PEM) instead.
"""

import argparse
import http.server
import json
import os
import posixpath
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse

STATUS_REASONS = {s.value: s.phrase for s in http.HTTPStatus}


class RecordingReader:
    """Wraps the connection's reader so the raw request head can be logged."""

    def __init__(self, raw):
        self._raw = raw
        self.lines = []

    def readline(self, *args):
        line = self._raw.readline(*args)
        self.lines.append(line)
        return line

    def read(self, *args):
        return self._raw.read(*args)

    def __getattr__(self, name):
        return getattr(self._raw, name)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestrelTestServer"
    # Head and body go out in separate writes: without this, Nagle and the
    # client's delayed ACK cost 40 ms per response.
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        self.rfile = RecordingReader(self.rfile)
        with self.server.lock:
            self.server.connections += 1
            self.connection_id = self.server.connections

    def handle_one_request(self):
        self.rfile.lines = []
        super().handle_one_request()

    def finish(self):
        try:
            super().finish()
        except (OSError, ValueError):
            pass  # the connection was dropped on purpose ("reset")

    def log_message(self, format, *args):
        pass  # quiet: the --log file is the record

    def do_GET(self):
        self.answer()

    do_HEAD = do_GET
    do_POST = do_GET
    do_PUT = do_GET
    do_DELETE = do_GET
    do_OPTIONS = do_GET

    # ---- request log -------------------------------------------------

    def log_request_head(self):
        if not self.server.log_path:
            return
        raw = b"".join(self.rfile.lines).decode("latin-1")
        lines = raw.split("\r\n") if "\r\n" in raw else raw.split("\n")
        headers = []
        for line in lines[1:]:
            if not line:
                continue
            name, _, value = line.partition(":")
            headers.append([name, value.lstrip(" \t")])
        entry = {
            "connection": self.connection_id,
            "request_line": lines[0].rstrip("\r\n"),
            "headers": headers,
            "raw": raw,
            "time": time.time(),
        }
        with self.server.lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")

    # ---- lookup ------------------------------------------------------

    def find_route(self):
        if not self.server.routes_path:
            return None
        try:
            with open(self.server.routes_path, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            return None
        if self.path in routes:
            return routes[self.path]
        path_only = self.path.split("?", 1)[0]
        return routes.get(path_only)

    def find_file(self):
        root = self.server.root
        if not root:
            return None
        path = urllib.parse.unquote(self.path.split("?", 1)[0].split("#", 1)[0])
        if path.endswith("/"):
            path += "index.html"
        path = posixpath.normpath(path).lstrip("/")
        full = os.path.realpath(os.path.join(root, path))
        if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            body = f.read()
        content_type = "text/html" if full.endswith((".html", ".htm")) else "application/octet-stream"
        return {"headers": [["Content-Type", content_type]], "body_bytes": body}

    # ---- answer ------------------------------------------------------

    def answer(self):
        self.log_request_head()
        answer = self.find_route()
        if answer is not None and "sequence" in answer:
            with self.server.lock:
                count = self.server.sequence_counts.get(self.path, 0)
                self.server.sequence_counts[self.path] = count + 1
            sequence = answer["sequence"]
            answer = sequence[min(count, len(sequence) - 1)]
        if answer is None:
            answer = self.find_file()
        if answer is None:
            answer = {"status": 404, "body": "<html><body>Not Found</body></html>"}
        self.send_answer(answer)

    def body_of(self, answer):
        if "body_bytes" in answer:
            return answer["body_bytes"]
        if "body_file" in answer:
            base = os.path.dirname(self.server.routes_path or ".")
            with open(os.path.join(base, answer["body_file"]), "rb") as f:
                return f.read()
        if "body_hex" in answer:
            return bytes.fromhex("".join(answer["body_hex"].split()))
        return answer.get("body", "").encode("utf-8")

    def send_dripping(self, data, interval, piece):
        for i in range(0, len(data), piece):
            self.wfile.write(data[i:i + piece])
            self.wfile.flush()
            if i + piece < len(data):
                time.sleep(interval)

    def send_answer(self, answer):
        if answer.get("reset"):
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            return
        status = int(answer.get("status", 200))
        reason = answer.get("reason", STATUS_REASONS.get(status, "Unknown"))
        body = self.body_of(answer)
        chunked = bool(answer.get("chunked", False))
        headers = [list(h) for h in answer.get("headers", [["Content-Type", "text/html"]])]
        if "location" in answer:
            headers.append(["Location", answer["location"]])
        ends_with_close = False
        if chunked:
            headers.append(["Transfer-Encoding", "chunked"])
        elif "content_length" in answer:
            if answer["content_length"] is None:
                ends_with_close = True
            else:
                headers.append(["Content-Length", str(answer["content_length"])])
        else:
            headers.append(["Content-Length", str(len(body))])
        if self.command == "HEAD" or status in (204, 304):
            body = b""

        head = "HTTP/1.1 %d %s\r\n" % (status, reason)
        head += "".join("%s: %s\r\n" % (k, v) for k, v in headers) + "\r\n"

        if answer.get("delay_seconds"):
            time.sleep(float(answer["delay_seconds"]))
        piece = max(1, int(answer.get("drip_bytes", 1)))
        if answer.get("head_drip_seconds"):
            self.send_dripping(head.encode("latin-1"), float(answer["head_drip_seconds"]), piece)
        else:
            self.wfile.write(head.encode("latin-1"))
            self.wfile.flush()

        payload = body
        if chunked:
            size = max(1, int(answer.get("chunk_size", 16)))
            pieces = [body[i:i + size] for i in range(0, len(body), size)]
            payload = b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in pieces) + b"0\r\n\r\n"

        close_after = answer.get("close_after_bytes")
        stall_after = answer.get("stall_after_bytes")
        limit = len(payload) if close_after is None else min(int(close_after), len(payload))
        sent = 0
        if stall_after is not None and int(stall_after) < limit:
            self.wfile.write(payload[:int(stall_after)])
            self.wfile.flush()
            sent = int(stall_after)
            time.sleep(float(answer.get("stall_seconds", 0)))
        if answer.get("body_drip_seconds"):
            self.send_dripping(payload[sent:limit], float(answer["body_drip_seconds"]), piece)
        else:
            self.wfile.write(payload[sent:limit])
            self.wfile.flush()

        if close_after is not None or ends_with_close:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    ssl_context = None

    def finish_request(self, request, client_address):
        # The handshake happens here, on the connection's own thread, so a
        # client that fails it (a test of a bad certificate) holds up no other.
        if self.ssl_context is not None:
            try:
                request = self.ssl_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        # A client that gave up (time-out tests) is expected; report the rest.
        if not isinstance(sys.exc_info()[1], (ConnectionError, socket.timeout, ssl.SSLError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description="Loopback HTTP server for Kestrel's tests")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root")
    parser.add_argument("--routes")
    parser.add_argument("--log")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.lock = threading.Lock()
    server.connections = 0
    server.sequence_counts = {}
    if args.tls_cert:
        server.ssl_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.ssl_context.load_cert_chain(args.tls_cert, args.tls_key)
    server.root = os.path.abspath(args.root) if args.root else None
    server.routes_path = os.path.abspath(args.routes) if args.routes else None
    server.log_path = os.path.abspath(args.log) if args.log else None
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
