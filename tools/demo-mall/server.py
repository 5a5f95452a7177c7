#!/usr/bin/python3
"""Serves a generated demo mall: the mall host and the store host on two ports.

    server.py --root DIR [--bind 127.0.0.1] [--port P] [--store-port P2]
              [--generate "GENERATE OPTIONS"] [--latency MS]
              [--fault-rate R] [--fault-seed S] [--fault-modes 500,stall,drop,redirect]
              [--fault-scope all|mall|store] [--stall-seconds 12]
              [--fault-log FILE] [--request-log FILE]
    server.py --root DIR --predict [fault options]     (faults a run over urls.txt meets)

When it listens it prints one line:
    READY mall_host=127.0.0.1:P store_host=127.0.0.1:P2 root=DIR
With --generate the mall is written into DIR after the ports are bound, for
exactly those hosts (so --port 0 works). A folder generated for other hosts is
served with its links rewritten to the bound ones (a warning says so).

Faults are decided per (fault seed, host kind, path), so the same URL meets the
same fault every time and a test can predict them with --predict:
    500       "HTTP/1.1 500 Internal Server Error"
    redirect  "HTTP/1.1 302 Found" with a Location header
    drop      headers and half the body, then the connection is closed
    stall     headers and half the body, then silence for --stall-seconds, then close
    hang      nothing at all for --stall-seconds, then close
Profile pages that the generator marked as failing always answer 500.
"""
import argparse
import hashlib
import http.server
import json
import os
import posixpath
import re
import shlex
import signal
import socket
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
FAULT_MODES = ("500", "redirect", "drop", "stall", "hang")
DEFAULT_MODES = "500,stall,drop,redirect"


class FaultPlan:
    def __init__(self, rate=0.0, seed=1, modes=DEFAULT_MODES, scope="all"):
        self.rate = max(0.0, min(1.0, rate))
        self.seed = seed
        self.modes = [m for m in modes.split(",") if m]
        self.scope = scope
        bad = [m for m in self.modes if m not in FAULT_MODES]
        if bad or not self.modes:
            raise SystemExit("unknown fault modes %s (known: %s)" % (",".join(bad), ",".join(FAULT_MODES)))

    def fault_for(self, kind, path):
        """The fault a request for PATH on the KIND host ('mall' or 'store') meets, or None."""
        if self.rate <= 0 or (self.scope != "all" and self.scope != kind):
            return None
        h = hashlib.sha256(("%d|%s|%s" % (self.seed, kind, path)).encode("utf-8")).digest()
        if int.from_bytes(h[:8], "big") / 2.0 ** 64 >= self.rate:
            return None
        return self.modes[int.from_bytes(h[8:12], "big") % len(self.modes)]


STORE_PAGE_RE = re.compile(r"^/([A-Za-z0-9._~-]+)/info\.html$")


def page_file(root, kind, path):
    """The file behind PATH on the KIND host of a generated folder, or None."""
    if kind == "store":
        m = STORE_PAGE_RE.match(path)
        if not m or m.group(1) in (".", ".."):
            return None
        return os.path.join(root, "store", m.group(1) + ".html")
    if not path.startswith("/") or "\\" in path or "\0" in path:
        return None
    rel = posixpath.normpath(path).lstrip("/")  # a rooted path cannot climb above the root
    if path.endswith("/"):
        rel = posixpath.join(rel, "index.html")
    return os.path.join(root, "mall", *[p for p in rel.split("/") if p not in ("", ".")])


class Site:
    """One generated folder as the two hosts see it."""

    def __init__(self, root, mall_host, store_host):
        self.root = os.path.abspath(root)
        self.mall_host = mall_host
        self.store_host = store_host
        with open(os.path.join(self.root, "site.json"), encoding="utf-8") as f:
            site = json.load(f)
        self.rewrites = []
        for old, new in ((site["mall_host"], mall_host), (site["store_host"], store_host)):
            if old != new:
                self.rewrites.append((("//%s/" % old).encode(), ("//%s/" % new).encode()))
        self.failing = set()
        path = os.path.join(self.root, "store-fail500.txt")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                self.failing = {line.strip() for line in f if line.strip()}

    def body(self, kind, path):
        """The bytes for PATH on the KIND host, or None when there is no such page."""
        full = page_file(self.root, kind, path)
        if full is None:
            return None
        try:
            with open(full, "rb") as f:
                data = f.read()
        except (FileNotFoundError, IsADirectoryError, NotADirectoryError):
            return None
        if self.rewrites:
            # Through a placeholder, so that swapped hosts do not run into each other.
            for i, (old, _) in enumerate(self.rewrites):
                data = data.replace(old, b"\0%d\0" % i)
            for i, (_, new) in enumerate(self.rewrites):
                data = data.replace(b"\0%d\0" % i, new)
        return data


class Journal:
    """JSON-lines files that tests read; one lock keeps lines whole."""

    def __init__(self, fault_log, request_log):
        self.lock = threading.Lock()
        self.fault_log = open(fault_log, "a", encoding="utf-8") if fault_log else None
        self.request_log = open(request_log, "a", encoding="utf-8") if request_log else None

    def write(self, stream, record):
        if stream is None:
            return
        with self.lock:
            stream.write(json.dumps(record, ensure_ascii=False) + "\n")
            stream.flush()


def make_handler(kind, host, site, plan, journal, latency, stall):
    content_type = "text/html; charset=UTF-8" if kind == "mall" else "text/html; charset=EUC-JP"

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Head and body go out in separate writes: without this, Nagle and the
        # client's delayed ACK cost 40 ms per response.
        disable_nagle_algorithm = True
        server_version = "KestrelDemoMall/1"
        timeout = 75  # idle keep-alive connections are closed after this

        def log_message(self, *args):
            pass

        def do_HEAD(self):
            self.answer(False)

        def do_GET(self):
            self.answer(True)

        def send_page(self, status, data, extra=(), with_body=True):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            for k, v in extra:
                self.send_header(k, v)
            self.end_headers()
            if with_body:
                self.wfile.write(data)

        def answer(self, with_body):
            # When the request came, not when it was answered: a client stopped meanwhile
            # still had it logged, a little later.
            arrived = time.time()
            if latency > 0:
                time.sleep(latency / 1000.0)
            path = urllib.parse.urlsplit(self.path).path or "/"
            url = "http://%s%s" % (host, self.path)
            fault = plan.fault_for(kind, path)
            if kind == "store" and path in site.failing:
                status = 500
            elif fault:
                status = {"500": 500, "redirect": 302}.get(fault, 200)
            else:
                status = 200
            data = None
            if status == 200:
                data = site.body(kind, path)
                if data is None:
                    status = 404
            journal.write(journal.request_log, {
                "time": round(arrived, 3), "host": kind, "url": url, "status": status,
                "fault": fault, "headers": [[k, v] for k, v in self.headers.items()]})
            if fault:
                journal.write(journal.fault_log, {"time": round(time.time(), 3), "url": url, "fault": fault})
            if fault == "hang":
                self.close_connection = True
                time.sleep(stall)
                return
            if status == 500:
                self.send_page(500, b"<html><body><h1>500 Internal Server Error</h1></body></html>\n",
                               with_body=with_body)
            elif status == 302:
                self.send_page(302, b"", [("Location", url + ("&" if "?" in url else "?") + "moved=1")],
                               with_body=with_body)
            elif status == 404:
                self.send_page(404, b"<html><body><h1>404 Not Found</h1></body></html>\n", with_body=with_body)
            elif fault in ("drop", "stall"):
                self.close_connection = True
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[:len(data) // 2])
                self.wfile.flush()
                if fault == "stall":
                    time.sleep(stall)
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            else:
                self.send_page(200, data, with_body=with_body)

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def site_ports(root):
    try:
        with open(os.path.join(root, "site.json"), encoding="utf-8") as f:
            site = json.load(f)
        return [int(site[k].rsplit(":", 1)[1]) if ":" in site[k] else 80 for k in ("mall_host", "store_host")]
    except (OSError, ValueError, KeyError):
        return None


def parse_args(argv):
    p = argparse.ArgumentParser(description="Serve a generated demo mall on two loopback ports.")
    p.add_argument("--root", required=True, help="folder written by generate.py (or to write with --generate)")
    p.add_argument("--bind", default="127.0.0.1")
    p.add_argument("--port", type=int, default=None, help="mall host port (0: any free port)")
    p.add_argument("--store-port", type=int, default=None, help="store host port (default: port + 1, or any)")
    p.add_argument("--generate", default=None, metavar="OPTIONS",
                   help='generate the mall into --root for the bound ports first, e.g. "--stores 200 --seed 3"')
    p.add_argument("--latency", type=float, default=0.0, metavar="MS", help="delay before every answer")
    p.add_argument("--fault-rate", type=float, default=0.0)
    p.add_argument("--fault-seed", type=int, default=1)
    p.add_argument("--fault-modes", default=DEFAULT_MODES, help="of %s" % ",".join(FAULT_MODES))
    p.add_argument("--fault-scope", choices=("all", "mall", "store"), default="all")
    p.add_argument("--stall-seconds", type=float, default=12.0)
    p.add_argument("--fault-log", default=None, help="JSON lines, one per faulted request")
    p.add_argument("--request-log", default=None, help="JSON lines, one per request (with its headers)")
    p.add_argument("--predict", action="store_true",
                   help="print the faults a run over the folder's urls.txt meets, as JSON lines, and exit")
    return p.parse_args(argv)


def predict(args, plan):
    with open(os.path.join(args.root, "site.json"), encoding="utf-8") as f:
        site = json.load(f)
    failing = set()
    path = os.path.join(args.root, "store-fail500.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            failing = {line.strip() for line in f if line.strip()}
    with open(os.path.join(args.root, "urls.txt"), encoding="utf-8") as f:
        for line in f:
            url = line.strip()
            parts = urllib.parse.urlsplit(url)
            kind = "mall" if parts.netloc == site["mall_host"] else "store"
            fault = plan.fault_for(kind, parts.path)
            if fault is None and kind == "store" and parts.path in failing:
                fault = "generated-500"
            if fault:
                print(json.dumps({"url": url, "fault": fault}))
    return 0


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    plan = FaultPlan(args.fault_rate, args.fault_seed, args.fault_modes, args.fault_scope)
    if args.predict:
        return predict(args, plan)
    port, store_port = args.port, args.store_port
    if port is None and store_port is None and not args.generate:
        port, store_port = site_ports(args.root) or (8080, 8081)
    if port is None:
        port = 0 if args.generate else 8080
    if store_port is None:
        store_port = port + 1 if port else 0
    servers = []
    try:
        for p in (port, store_port):
            servers.append(Server((args.bind, p), http.server.BaseHTTPRequestHandler))
    except OSError as e:
        for s in servers:
            s.server_close()
        print("cannot listen on %s port %s: %s" % (args.bind, p, e), file=sys.stderr)
        return 1
    mall_host = "%s:%d" % (args.bind, servers[0].server_address[1])
    store_host = "%s:%d" % (args.bind, servers[1].server_address[1])
    if args.generate is not None:
        sys.path.insert(0, HERE)
        import generate
        generate.main(shlex.split(args.generate) + ["--out", args.root, "--mall-host", mall_host,
                                                    "--store-host", store_host, "--quiet"])
    site = Site(args.root, mall_host, store_host)
    if site.rewrites:
        print("note: %s was generated for other hosts; links are rewritten to %s and %s "
              "(its manifest.json and urls.txt still name the old hosts)" % (args.root, mall_host, store_host),
              file=sys.stderr)
    journal = Journal(args.fault_log, args.request_log)
    for server, kind, host in ((servers[0], "mall", mall_host), (servers[1], "store", store_host)):
        server.RequestHandlerClass = make_handler(kind, host, site, plan, journal, args.latency, args.stall_seconds)
    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for t in threads:
        t.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print("READY mall_host=%s store_host=%s root=%s" % (mall_host, store_host, site.root), flush=True)
    while not stop.wait(0.5):
        pass
    for s in servers:
        s.shutdown()
        s.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
