#!/usr/bin/python3
"""Today's shape of the mall on one loopback port, for the demo and the tests.

    today_mall.py [--bind 127.0.0.1] [--port 0] [--tls-dir DIR] [--app-id ID]
                  [--burst-489 FIRST:COUNT] [--request-log FILE] [--refuse-after N]
                  [--timed-log FILE]

Serves, over https with a certificate of its own test authority (written to
DIR/ca.pem; plain http without --tls-dir):
  /<storeid>/info.html  a UTF-8 profile page whose data is the JSON document in
                        <script id="__NEXT_DATA__">, /props/pageProps/seller;
                        removed stores answer 200 with "isNotFound": true
  /ShoppingWebService/V3/itemSearch?appid=&genre_category_id=&results=&start=
                        &sort=%2Bprice&price_from=&price_to=
                        hits sorted by price (ties in a fixed order), at most
                        hits 1 to 999 of a query (start + results > 1000
                        answers 400, as the service does), 403 "Your Request
                        was Forbidden" for an application id other than
                        --app-id, and for every request after the first
                        --refuse-after N (the day's limit reached)
--timed-log FILE writes each request's monotonic time before its path.
--burst-489 FIRST:COUNT answers 489 to profile-page requests FIRST..FIRST+COUNT-1
(counted from 1), as the mall answers a crawler that goes too fast.

Sub-categories (genre_category_id):
  2494  2,500 hits over prices 100..49,900 from 120 sellers, 3 of them removed
  2495  1,500 hits at the single price 1,980 and 30 more, from 40 sellers
  2496  12 hits from 6 sellers
  2499  20,000 hits over clustered prices (1,200 of them at 1,980) from 250
        sellers, five of which list most items
  2492  950 hits from 30 sellers, one of whose profile pages answers 404
When it listens it prints: READY host=127.0.0.1:P
"""
import argparse
import bisect
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

STORE_HOST_NAME = "store.shopping.yahoo.co.jp"


def seller_id(category, n):
    return "s%d-%03d" % (category, n)


def build_hits():
    """genre_category_id -> hits (price, seller id) in the service's order."""
    hits = {}
    h = []
    for i in range(2500):
        h.append((100 + (i * 7919) % 49801, seller_id(2494, (i * 31) % 120)))
    hits[2494] = h
    h = [(1980, seller_id(2495, i % 40)) for i in range(1500)]
    h += [(500 + i * 10, seller_id(2495, (i * 3) % 40)) for i in range(30)]
    hits[2495] = h
    hits[2496] = [(300 + i, seller_id(2496, i % 6)) for i in range(12)]
    hits[2499] = clustered_hits(2499, 20000)
    hits[2492] = [(1000 + (i * 37) % 900, seller_id(2492, i % 30) if i != 5 else NOT_FOUND_SELLER) for i in range(950)]
    # The service's order: by price, ties as they were listed.
    for key in hits:
        hits[key] = sorted(hits[key], key=lambda hit: hit[0])
    return hits


def clustered_hits(category, count):
    """Prices where shops put them (298, 980, 1,980 yen ...) and a spread between; a few sellers list most."""
    clusters = [(298, 400), (480, 650), (980, 950), (1280, 700), (1980, 1200), (2980, 900), (3980, 800),
                (4980, 850), (9800, 900), (19800, 350)]
    prices = [p for p, n in clusters for _ in range(n)]
    state = 12345
    while len(prices) < count:
        state = (state * 1103515245 + 12345) % 2 ** 31
        prices.append(100 + state % 60000)
    hits = []
    for i, price in enumerate(prices):
        state = (state * 1103515245 + 12345) % 2 ** 31
        n = state % 5 if state % 10 < 6 else 5 + state % 245
        hits.append((price, seller_id(category, n)))
    return hits


NOT_FOUND_SELLER = seller_id(2492, 404)


HITS = build_hits()
PRICES = {category: [price for price, _ in hits] for category, hits in HITS.items()}
GONE = {seller_id(2494, 7), seller_id(2494, 64), seller_id(2494, 101)}


def sellers(category):
    """The distinct sellers of a sub-category in the order a run meets them is not fixed; the set."""
    return sorted({s for _, s in HITS.get(category, [])})


def item_code(category, index):
    return "item-%d-%05d" % (category, index)


def reachable_sellers(category, shown=999):
    """The sellers a walk can meet: of a price with more hits than the service shows, only the first shown."""
    seen, at_price = set(), {}
    for price, sid in HITS.get(category, []):
        at_price[price] = at_price.get(price, 0) + 1
        if at_price[price] <= shown:
            seen.add(sid)
    return sorted(seen)


def seller_record(sid):
    if sid in GONE:
        return {"isNotFound": True, "isOpen": False}
    tail = sid.split("-")[-1]
    n = int(tail) if tail.isdigit() else sum(map(ord, sid)) % 100
    build = "" if n % 3 == 0 else "ビル%d階" % (n % 9 + 1)
    return {
        "sellerId": sid, "name": "デモストア%s" % sid, "nameKana": "デモストア", "description": "今日の形のデモ店舗 %s" % sid,
        "businessKind": "株式会社デモ%d" % n, "companyPerson": "代表 太郎", "companyPost": "100-%04d" % n,
        "companyAddress": "東京都千代田区%d-1" % n, "contactPerson": "責任 花子", "contactPost": "530-%04d" % n,
        "contactPref": "大阪府", "contactCity": "大阪市北区", "contactAddr": "梅田%d-2" % n, "contactBuild": build,
        "contactTel": "06-0000-%04d" % n, "contactFax": "06-1111-%04d" % n, "contactMail": "%s@example.jp" % sid,
        "businessDate": "平日 10:00〜17:00", "isNotFound": False, "isOpen": n % 5 != 0,
    }


def profile_page(sid):
    doc = {"props": {"pageProps": {"seller": seller_record(sid), "storeId": sid}, "__N_SSP": True},
           "page": "/[storeId]/info", "query": {"storeId": sid}, "buildId": "demo"}
    return ('<!DOCTYPE html><html lang="ja"><head><meta charSet="utf-8"/><title>会社概要 - %s</title></head>'
            '<body><div id="__next"></div><script id="__NEXT_DATA__" type="application/json">%s</script>'
            '</body></html>' % (sid, json.dumps(doc, ensure_ascii=False))).encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/html; charset=UTF-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        server = self.server
        with server.lock:
            if server.request_log:
                server.request_log.write(self.path + "\n")
                server.request_log.flush()
            if server.timed_log:
                server.timed_log.write("%.6f %s\n" % (time.monotonic(), self.path))
                server.timed_log.flush()
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/ShoppingWebService/V3/itemSearch":
            return self.item_search(urllib.parse.parse_qs(url.query))
        parts = url.path.split("/")
        if len(parts) == 3 and parts[2] == "info.html":
            with server.lock:
                server.profile_requests += 1
                number = server.profile_requests
            first, count = server.burst
            if first <= number < first + count:
                return self.answer(489, b"<html><body>489</body></html>")
            sid = parts[1]
            known = sid in server.known or sid.startswith("list-")
            if not known:
                return self.answer(404, b"not found")
            return self.answer(200, profile_page(sid))
        self.answer(404, b"not found")

    def item_search(self, q):
        one = lambda key, default=None: q.get(key, [default])[0]
        if one("appid") != self.server.app_id:
            body = json.dumps({"Error": {"Message": "Your Request was Forbidden"}}).encode()
            return self.answer(403, body, "application/json")
        try:
            category = int(one("genre_category_id"))
            results = int(one("results", "20"))
            start = int(one("start", "1"))
            low = int(one("price_from", "0"))
            high = int(one("price_to", "999999999"))
        except (TypeError, ValueError):
            return self.answer(400, b'{"Error":{"Message":"bad parameter"}}', "application/json")
        with self.server.lock:
            self.server.search_requests += 1
            refused = 0 <= self.server.refuse_after < self.server.search_requests
        if refused:
            body = json.dumps({"Error": {"Message": "Your Request was Forbidden"}}).encode()
            return self.answer(403, body, "application/json")
        if results < 1 or results > 100 or start < 1 or start + results > 1000:
            return self.answer(400, b'{"Error":{"Message":"start + results <= 1000"}}', "application/json")
        hits, prices = HITS.get(category, []), PRICES.get(category, [])
        first, end = bisect.bisect_left(prices, low), bisect.bisect_right(prices, high)
        page = [(i, hits[i]) for i in range(first + start - 1, min(end, first + start - 1 + results))]
        doc = {"totalResultsAvailable": max(0, end - first), "totalResultsReturned": len(page),
               "firstResultsPosition": start if page else 0, "request": {"query": ""},
               "hits": [{"name": "商品", "code": item_code(category, i), "price": price,
                         "seller": {"sellerId": sid, "name": "デモストア%s" % sid,
                                    "url": "https://%s/%s/" % (STORE_HOST_NAME, sid)}} for i, (price, sid) in page]}
        self.answer(200, json.dumps(doc, ensure_ascii=False).encode("utf-8"), "application/json; charset=UTF-8")


def make_certificate(folder):
    os.makedirs(folder, exist_ok=True)
    run = lambda *args: subprocess.run(args, check=True, capture_output=True)
    p = lambda name: os.path.join(folder, name)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Kestrel Demo CA",
        "-keyout", p("ca.key"), "-out", p("ca.pem"))
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", p("server.key"),
        "-out", p("server.csr"))
    with open(p("server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
        "-CAcreateserial", "-days", "2", "-extfile", p("server.ext"), "-out", p("server.pem"))
    return p("server.pem"), p("server.key")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-dir")
    parser.add_argument("--app-id", default="demo-app-id")
    parser.add_argument("--burst-489", default="0:0")
    parser.add_argument("--request-log")
    parser.add_argument("--refuse-after", type=int, default=-1)
    parser.add_argument("--timed-log")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer((args.bind, args.port), Handler)
    server.daemon_threads = True
    server.lock = threading.Lock()
    server.app_id = args.app_id
    server.profile_requests = 0
    server.known = {s for c in HITS for s in sellers(c)} - {NOT_FOUND_SELLER}
    server.search_requests = 0
    server.refuse_after = args.refuse_after
    first, count = args.burst_489.split(":")
    server.burst = (int(first), int(count))
    server.request_log = open(args.request_log, "a") if args.request_log else None
    server.timed_log = open(args.timed_log, "a") if args.timed_log else None
    if args.tls_dir:
        cert, key = make_certificate(args.tls_dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("READY host=%s:%d" % (args.bind, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
