#!/usr/bin/python3
"""Checks that a demo mall's pages, manifest.json and urls.txt agree.

    selfcheck.py [--dir DIR] [--cli KESTREL_CLI] [--no-server] [--no-nginx]

Reads the pages the way the collector does (its patterns, markers and walk,
written again here in Python), then compares with the manifest. Without --dir
it generates a small mall with every kind of fault, checks it, checks that its
features are really there, then runs server.py (keep-alive, host rewriting,
every fault mode) and nginx.sh on it. With --cli it also compares kestrel-cli
parse-listing / parse-store with this reader on a sample of pages.
Exit status 0 when everything agrees; each disagreement is printed.
"""
import argparse
import http.client
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mall_codec  # noqa: E402
from server import page_file  # noqa: E402

PY = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
MARKER = "<!-- /gd2ColumnB2 -->"
NARROW_START = "<dt><span>カテゴリで絞る</span></dt>"
CATEGORY_START = "<dt>カテゴリ</dt>"
SECTION_END = "</ul>"
STORE_FIELDS = [
    ("CompanyName", "<tr><th>会社名（商号）</th><td>([^<]+)</td>"),
    ("StoreName", "</tr><tr><th>ストア名</th><td>([^<]+)</td></tr>"),
    ("StoreNameKana", "<tr><th>ストア名（カタカナ）</th><td>([^<]+)</td></tr>"),
    ("StoreIntroduction", "<tr><th>ストア紹介</th><td>([^<]+)</td></tr>"),
    ("ZipCode", "<tr><th>郵便番号</th><td>([^<]+)</td></tr>"),
    ("Address", "<tr><th>住所</th><td>([^<]+)</td></tr>"),
    ("PhoneNumber", "<tr><th>電話番号</th><td>([^<]+)</td></tr>"),
    ("FaxNumber", "<tr><th>ファックス番号</th><td>([^<]+)</td></tr>"),
    ("SalePerson", "<tr><th>販売責任者</th><td>([^<]+)</td></tr>"),
    ("InquiryWindow", "<tr><th>お問い合わせ窓口</th><td>([^<]+)</td></tr>"),
    ("InquiryZipCode", "<tr><th>郵便番号</th><td>([^<]+)</td></tr>"),
    ("InquiryAddress", "<tr><th>住所</th><td>([^<]+)</td></tr>"),
    ("InquiryPhoneNumber", "<tr><th>お問い合わせ電話番号</th><td>([^<]+)</td></tr>"),
    ("InquiryFaxNumber", "<tr><th>お問い合わせファックス番号</th><td>([^<]+)</td></tr>"),
    ("InquiryEmailAddress", "<tr><th>お問い合わせメールアドレス</th><td>([^<]+)</td></tr>"),
    ("BusinessDay", "<tr><th>ストア営業日/時間</th><td>([^<]+)</td></tr>"),
]


class Problems(list):
    def add(self, text):
        if len(self) < 200:
            print("FAIL: " + text)
        self.append(text)


# ---------------------------------------------------------------- the reader

def extract_section(text, start, end):
    i = text.find(start)
    if i < 0:
        return ""
    rest = text[i + len(start):]
    j = rest.find(end)
    return "" if j < 0 else rest[:j]


class Reader:
    def __init__(self, mall_host, store_host):
        dq = '"'
        self.next_re = re.compile('<li class=' + dq + 'elNext' + dq + '><a href=' + dq + '([^' + dq + ']+)' + dq +
                                  ' rel=' + dq + 'next' + dq + '><span>次へ</span></a></li>')
        self.store_re = re.compile('<a href=' + dq + '(http://' + re.escape(store_host) + '/[^/]+/)' + dq)
        self.sub_re = re.compile('<a href=' + dq + '(http://' + re.escape(mall_host) +
                                 r'/category/\d+/\d+/\d+/stores/)', re.ASCII)
        self.name_re = re.compile("<li>([^<]+)</li>")
        self.fields = [(name, re.compile(p)) for name, p in STORE_FIELDS]

    def listing(self, data):
        text = data.decode("utf-8", "replace")
        pos = text.find(MARKER)
        if pos > 0:
            text = text[:pos]
        m = self.next_re.search(text)
        return {
            "StoreUrls": self.store_re.findall(text),
            "NextPageUrl": m.group(1) if m else "",
            "SubCategoryUrls": self.sub_re.findall(extract_section(text, NARROW_START, SECTION_END)),
            "CategoryNames": self.name_re.findall(extract_section(text, CATEGORY_START, SECTION_END)),
        }

    def store(self, data):
        text = mall_codec.decode(data)
        out = {}
        for name, rx in self.fields:
            m = rx.search(text)
            out[name] = m.group(1) if m else ""
        return out


# ---------------------------------------------------------------- the walk

class FolderFetch:
    """GET answered from the generated folder, as the servers would answer it."""

    class Failed(Exception):
        pass

    def __init__(self, root, site):
        self.root = root
        self.mall = site["mall_host"]
        self.store = site["store_host"]
        with open(os.path.join(root, "store-fail500.txt"), encoding="utf-8") as f:
            self.failing = {line.strip() for line in f if line.strip()}

    def __call__(self, url):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme != "http" or parts.netloc not in (self.mall, self.store):
            raise self.Failed("not a demo mall URL: " + url)
        kind = "mall" if parts.netloc == self.mall else "store"
        path = parts.path
        if kind == "store" and path in self.failing:
            raise self.Failed("HTTP/1.1 500 Internal Server Error")
        try:
            with open(page_file(self.root, kind, path), "rb") as f:
                return f.read()
        except (OSError, TypeError):
            raise self.Failed("HTTP/1.1 404 Not Found")


def walk(manifest, reader, fetch):
    """The requests of a run over every sub-category of the manifest, and what it stores."""
    requests, result, pages_seen = [], [], {}

    def get(url):
        requests.append(url)
        return fetch(url)

    for sub in manifest["sub_categories"]:
        stored, order, failed = set(), [], []
        listings = []
        skipped = [0]

        def collect_stores(urls):
            for url in urls:
                if url in stored:
                    skipped[0] += 1
                    continue
                try:
                    get(url + "info.html")  # read later, for the stores checked
                except FetchFailed:
                    if url not in failed:
                        failed.append(url)
                    continue
                stored.add(url)
                order.append(url)

        def fetch_page(url):
            try:
                page = reader.listing(get(url))
            except FetchFailed as e:
                listings_err.append("%s(%s)" % (e, url))
                return None
            pages_seen[url] = page
            return page

        def collect_listing(page, record):
            collect_stores(page["StoreUrls"])
            while page["NextPageUrl"]:
                url = page["NextPageUrl"]
                nxt = fetch_page(url)
                if nxt is None:
                    return
                record["pages"].append(url)
                page = nxt
                collect_stores(page["StoreUrls"])

        listings_err = []
        first = "http://%s/category/%d/%d/stores/" % (manifest["mall_host"], sub["category_id"], sub["sub_category_id"])
        page = fetch_page(first)
        if page is not None:
            snapshot = list(page["SubCategoryUrls"])
            record = {"url": first, "pages": [first], "category_names": page["CategoryNames"]}
            listings.append(record)
            collect_listing(page, record)
            for url in snapshot:
                page = fetch_page(url)
                if page is None:
                    continue
                record = {"url": url, "pages": [url], "category_names": page["CategoryNames"]}
                listings.append(record)
                collect_listing(page, record)
        result.append({"stores": order, "failed": failed, "listings": listings,
                       "errors": listings_err, "skipped": skipped[0]})
    return requests, result, pages_seen


FetchFailed = FolderFetch.Failed


# ---------------------------------------------------------------- checks

def load(root):
    with open(os.path.join(root, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    with open(os.path.join(root, "site.json"), encoding="utf-8") as f:
        site = json.load(f)
    with open(os.path.join(root, "urls.txt"), encoding="utf-8") as f:
        urls = [line.rstrip("\n") for line in f]
    return manifest, site, urls


def check_folder(root, problems, cli=None, cli_sample=60, store_sample=5000):
    manifest, site, urls = load(root)
    reader = Reader(manifest["mall_host"], manifest["store_host"])
    fetch = FolderFetch(root, site)
    requests, result, pages_seen = walk(manifest, reader, fetch)
    if requests != urls:
        for i, (a, b) in enumerate(zip(requests, urls)):
            if a != b:
                problems.add("request %d: the walk asks for %s, urls.txt says %s" % (i + 1, a, b))
                break
        else:
            problems.add("the walk makes %d requests, urls.txt lists %d" % (len(requests), len(urls)))
    names = manifest["field_names"]
    if names != [n for n, _ in STORE_FIELDS]:
        problems.add("field_names differ: %r" % names)
    values = manifest["values"]
    stored_anywhere = set()
    for sub, got in zip(manifest["sub_categories"], result):
        label = "sub-category %d" % sub["sub_category_id"]
        if got["errors"]:
            problems.add("%s: listing pages fail: %s" % (label, got["errors"][:3]))
        if got["stores"] != sub["stores"]:
            problems.add("%s: stored %d stores, the manifest expects %d (or another order)"
                         % (label, len(got["stores"]), len(sub["stores"])))
        if got["failed"] != sub["failed"]:
            problems.add("%s: failed stores %r, manifest %r" % (label, got["failed"], sub["failed"]))
        if got["listings"] != sub["listings"]:
            problems.add("%s: listings differ:\n  walk     %r\n  manifest %r" % (label, got["listings"], sub["listings"]))
        stored_anywhere.update(got["stores"])
    # Every profile page of a small mall; of a large one every faulty page and a sample.
    checked = sorted(stored_anywhere)
    if len(checked) > store_sample:
        faulty = {u for u in manifest["faults"] if u in stored_anywhere}
        checked = sorted(faulty | set(random.Random(5).sample(checked, store_sample)))
    for url in checked:
        want = values.get(url)
        page = reader.store(fetch(url + "info.html"))
        have = [page[n] for n in names]
        if want != have:
            diff = [(n, h, w) for n, h, w in zip(names, have, want or [None] * 16) if h != w]
            problems.add("values of %s differ: %r" % (url, diff[:4]))
    if set(values) != stored_anywhere:
        problems.add("manifest values name %d stores, the walk stores %d distinct"
                     % (len(values), len(stored_anywhere)))
    failing = set(manifest["failing_stores"])
    if failing & stored_anywhere:
        problems.add("failing stores were stored: %r" % sorted(failing & stored_anywhere)[:5])
    counts = manifest["counts"]
    if counts["requests"] != len(urls) or counts["stored_rows"] != sum(len(s["stores"]) for s in manifest["sub_categories"]):
        problems.add("counts disagree with the lists: %r" % counts)
    if cli:
        check_cli(root, manifest, cli, reader, pages_seen, problems, cli_sample)
    return manifest, result


def check_cli(root, manifest, cli, reader, pages_seen, problems, sample):
    env = dict(os.environ, KESTREL_MALL_HOST=manifest["mall_host"], KESTREL_STORE_HOST=manifest["store_host"])
    r = random.Random(7)
    listing_urls = sorted(pages_seen)
    r.shuffle(listing_urls)
    store_urls = sorted(manifest["values"])
    r.shuffle(store_urls)
    # Every faulty profile page is among the sample: those are the ones that matter.
    faulty = [u for u, k in manifest["faults"].items() if k != "http500"]
    store_urls = faulty + [u for u in store_urls if u not in faulty][:sample]
    prefix = "http://%s/" % manifest["mall_host"]
    for url in listing_urls[:sample]:
        rel = url[len(prefix):]
        path = os.path.join(root, "mall", rel + ("index.html" if rel.endswith("/") else ""))
        out = subprocess.run([cli, "parse-listing", path], env=env, capture_output=True, timeout=30)
        if out.returncode != 0:
            problems.add("kestrel-cli parse-listing %s: status %d %s" % (path, out.returncode, out.stderr[:200]))
            continue
        if json.loads(out.stdout) != pages_seen[url]:
            problems.add("kestrel-cli parse-listing %s disagrees with this reader" % path)
    for url in store_urls:
        path = page_file(root, "store", urllib.parse.urlsplit(url).path + "info.html")
        out = subprocess.run([cli, "parse-store", path], env=env, capture_output=True, timeout=30)
        if out.returncode != 0:
            problems.add("kestrel-cli parse-store %s: status %d %s" % (path, out.returncode, out.stderr[:200]))
            continue
        got = json.loads(out.stdout)
        want = dict(zip(manifest["field_names"], manifest["values"][url]))
        if got != want:
            diff = [(k, got.get(k), want[k]) for k in want if got.get(k) != want[k]]
            problems.add("kestrel-cli parse-store %s: %r" % (path, diff[:4]))
    print("kestrel-cli agreed on %d listing and %d profile pages" % (min(sample, len(listing_urls)), len(store_urls))
          if not problems else "kestrel-cli compared")


def check_features(manifest, result, problems):
    """The small mall must show every shape the collector has to cope with."""
    subs = manifest["sub_categories"]
    listings = [l for s in subs for l in s["listings"]]
    narrow = [l for s in subs for l in s["listings"][1:]]
    values = [v for vals in manifest["values"].values() for v in vals]
    per_store = {}
    for s in subs:
        for u in s["stores"]:
            per_store[u] = per_store.get(u, 0) + 1
    checks = [
        ("a listing of several pages", any(len(l["pages"]) > 1 for l in listings)),
        ("a narrower listing of several pages", any(len(l["pages"]) > 1 for l in narrow)),
        ("a first page naming narrower listings", any(len(s["listings"]) > 2 for s in subs)),
        ("a sub-category with a single one-page listing",
         any(len(s["listings"]) == 1 and len(s["listings"][0]["pages"]) == 1 for s in subs)),
        ("a store linked again within a sub-category", any(r["skipped"] > 0 for r in result)),
        ("a store stored under two sub-categories", any(n > 1 for n in per_store.values())),
        ("a failing store", bool(manifest["failing_stores"])),
        ("every kind of faulty page", set(manifest["faults"].values()) >=
         {"http500", "missing_row", "markup_cell", "entity", "storename_gap", "empty_cell"}),
        ("an empty field", "" in values),
        ("a line break inside a value", any("\n" in v for v in values)),
        ("a CR LF inside a value", any("\r\n" in v for v in values)),
        ("a value ending in a line break", any(v.endswith("\n") for v in values)),
        ("an entity left as written", any("&amp;" in v for v in values)),
        ("ASCII commas and double quotes", any("," in v and '"' in v for v in values)),
        ("NEC and IBM characters (①, ㈱, 髙, 﨑)", any(c in v for v in values for c in "①㈱髙﨑德")),
        ("a character outside code page 932", any(not can_cp932(v) for v in values)),
        ("half-width katakana", any(any("\uff61" <= c <= "\uff9f" for c in v) for v in values)),
        ("FULLWIDTH TILDE from A1C1", any("\uff5e" in v for v in values)),
    ]
    for label, ok in checks:
        if not ok:
            problems.add("the small mall lacks " + label)


def can_cp932(text):
    try:
        text.encode("cp932")
        return True
    except UnicodeEncodeError:
        return False


# ---------------------------------------------------------------- servers

def start_server(args, problems):
    proc = subprocess.Popen([PY, os.path.join(HERE, "server.py")] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    m = re.match(r"READY mall_host=(\S+) store_host=(\S+)", line)
    if not m:
        proc.kill()
        problems.add("server.py did not get ready: %r %s" % (line, proc.stderr.read()[:500]))
        return None, None, None
    return proc, m.group(1), m.group(2)


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def expected_body(root, url, site, mall, store):
    parts = urllib.parse.urlsplit(url)
    kind = "mall" if parts.netloc == mall else "store"
    path = page_file(root, kind, parts.path)
    if path is None or not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        data = f.read()
    data = data.replace(("//%s/" % site["mall_host"]).encode(), b"\0m\0").replace(
        ("//%s/" % site["store_host"]).encode(), b"\0s\0")
    return data.replace(b"\0m\0", ("//%s/" % mall).encode()).replace(b"\0s\0", ("//%s/" % store).encode())


def check_server(work, problems):
    root = os.path.join(work, "served")
    log = os.path.join(work, "requests.jsonl")
    proc, mall, store = start_server(
        ["--root", root, "--port", "0", "--request-log", log,
         "--generate", "--seed 11 --stores 120 --sub-categories 2494,2495,2499 --fault-rate 0.05"], problems)
    if not proc:
        return
    try:
        manifest, _ = check_folder(root, problems)
        if (manifest["mall_host"], manifest["store_host"]) != (mall, store):
            problems.add("--generate wrote hosts %s/%s, server bound %s/%s"
                         % (manifest["mall_host"], manifest["store_host"], mall, store))
        _, site, urls = load(root)
        conns = {}
        socks = {}
        for url in urls[:40]:
            parts = urllib.parse.urlsplit(url)
            conn = conns.setdefault(parts.netloc, http.client.HTTPConnection(parts.netloc, timeout=10))
            conn.request("GET", parts.path, headers={"Accept-Encoding": "identity"})
            resp = conn.getresponse()
            body = resp.read()
            want = expected_body(root, url, site, mall, store)
            if want is None:
                if resp.status != 500:
                    problems.add("%s: status %d, a failing store answers 500" % (url, resp.status))
            elif resp.status != 200 or body != want:
                problems.add("%s: status %d, %d bytes; the file has %d" % (url, resp.status, len(body), len(want)))
            if resp.status == 200:
                sock = socks.setdefault(parts.netloc, conn.sock)
                if conn.sock is not sock:
                    problems.add("%s: the connection was not kept alive" % url)
            else:
                socks.pop(parts.netloc, None)
        for conn in conns.values():
            conn.close()
        conn = http.client.HTTPConnection(mall, timeout=10)
        conn.request("GET", "/category/1/2/stores/")
        if conn.getresponse().status != 404:
            problems.add("an unknown listing does not answer 404")
        conn.close()
        with open(log, encoding="utf-8") as f:
            logged = [json.loads(line)["url"] for line in f]
        if logged[:40] != urls[:40]:
            problems.add("the request log does not list the requests in order")
    finally:
        stop(proc)
    check_faults(work, root, site, problems)


def check_faults(work, root, site, problems):
    fault_log = os.path.join(work, "faults.jsonl")
    opts = ["--fault-rate", "0.4", "--fault-seed", "3", "--fault-modes", "500,redirect,drop,stall,hang",
            "--stall-seconds", "1"]
    predicted = subprocess.run([PY, os.path.join(HERE, "server.py"), "--root", root, "--predict"] + opts,
                               capture_output=True, text=True, timeout=60)
    faults = {}
    for line in predicted.stdout.splitlines():
        rec = json.loads(line)
        faults[rec["url"]] = rec["fault"]
    _, _, urls = load(root)
    chosen, modes = [], set()
    for url in urls:
        f = faults.get(url)
        if f and f != "generated-500" and f not in modes:
            modes.add(f)
            chosen.append(url)
        elif f is None and len(chosen) < 12 and url not in chosen:
            chosen.append(url)
    if modes != {"500", "redirect", "drop", "stall", "hang"}:
        problems.add("--predict gave modes %r" % sorted(modes))
    # Other ports than the folder was generated for: links must be rewritten.
    proc, mall, store = start_server(["--root", root, "--port", "0", "--fault-log", fault_log] + opts, problems)
    if not proc:
        return
    try:
        for url in chosen:
            parts = urllib.parse.urlsplit(url)
            host = mall if parts.netloc == site["mall_host"] else store
            new_url = "http://%s%s" % (host, parts.path)
            want_fault = faults.get(url)
            conn = http.client.HTTPConnection(host, timeout=5)
            started = time.monotonic()
            try:
                conn.request("GET", parts.path)
                resp = conn.getresponse()
                body = resp.read()
                outcome = resp.status
            except (http.client.IncompleteRead, http.client.RemoteDisconnected, ConnectionError, socket.timeout) as e:
                outcome, resp, body = type(e).__name__, None, b""
            took = time.monotonic() - started
            conn.close()
            if want_fault == "500" and outcome != 500:
                problems.add("%s: fault 500 gave %r" % (url, outcome))
            elif want_fault == "redirect" and (outcome != 302 or not resp.getheader("Location")):
                problems.add("%s: fault redirect gave %r" % (url, outcome))
            elif want_fault in ("drop", "stall", "hang") and isinstance(outcome, int):
                problems.add("%s: fault %s gave a whole answer %r" % (url, want_fault, outcome))
            elif want_fault in ("stall", "hang") and took < 0.9:
                problems.add("%s: fault %s did not stall" % (url, want_fault))
            elif want_fault is None:
                want = expected_body(root, new_url, site, mall, store)
                if outcome != (200 if want is not None else 500) or (want is not None and body != want):
                    problems.add("%s: unfaulted answer %r differs from the file" % (url, outcome))
                elif want is not None and ("//%s/" % site["mall_host"]).encode() in body and site["mall_host"] != mall:
                    problems.add("%s: links were not rewritten" % url)
        time.sleep(0.2)
        with open(fault_log, encoding="utf-8") as f:
            logged = {urllib.parse.urlsplit(json.loads(line)["url"]).path: json.loads(line)["fault"] for line in f}
        want_logged = {urllib.parse.urlsplit(u).path: faults[u] for u in chosen if faults.get(u)}
        if logged != want_logged:
            problems.add("fault log %r, expected %r" % (logged, want_logged))
    finally:
        stop(proc)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def check_nginx(work, problems):
    if not os.path.exists("/usr/sbin/nginx") and not os.environ.get("NGINX"):
        print("nginx not installed: nginx.sh not checked")
        return
    root = os.path.join(work, "nginx-mall")
    mp, sp = free_port(), free_port()
    subprocess.run([PY, os.path.join(HERE, "generate.py"), "--out", root, "--quiet", "--seed", "4", "--stores", "60",
                    "--sub-categories", "2494,2495", "--fault-rate", "0.1",
                    "--mall-host", "127.0.0.1:%d" % mp, "--store-host", "127.0.0.1:%d" % sp], check=True)
    prefix = os.path.join(work, "nginx-prefix")
    out = subprocess.run([os.path.join(HERE, "nginx.sh"), "start", root, prefix], capture_output=True, text=True,
                         timeout=60)
    if out.returncode != 0 or "READY" not in out.stdout:
        problems.add("nginx.sh start failed: %s %s" % (out.stdout, out.stderr))
        return
    try:
        manifest, site, urls = load(root)
        conns = {}
        for url in urls:
            parts = urllib.parse.urlsplit(url)
            conn = conns.setdefault(parts.netloc, http.client.HTTPConnection(parts.netloc, timeout=10))
            conn.request("GET", parts.path)
            resp = conn.getresponse()
            body = resp.read()
            want = expected_body(root, url, site, site["mall_host"], site["store_host"])
            if want is None and resp.status != 500:
                problems.add("nginx: %s answered %d, not 500" % (url, resp.status))
            elif want is not None and (resp.status != 200 or body != want):
                problems.add("nginx: %s answered %d with %d bytes" % (url, resp.status, len(body)))
            if resp.getheader("Connection", "").lower() == "close":
                conn.close()
                del conns[parts.netloc]
    finally:
        subprocess.run([os.path.join(HERE, "nginx.sh"), "stop", prefix], timeout=60)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--dir", help="check this generated folder only")
    p.add_argument("--cli", help="kestrel-cli to compare readers with")
    p.add_argument("--cli-sample", type=int, default=60)
    p.add_argument("--store-sample", type=int, default=5000,
                   help="with --dir: profile pages read beyond the faulty ones (default 5000)")
    p.add_argument("--no-server", action="store_true")
    p.add_argument("--no-nginx", action="store_true")
    args = p.parse_args(argv)
    problems = Problems()
    if args.dir:
        check_folder(args.dir, problems, args.cli, args.cli_sample, args.store_sample)
    else:
        work = tempfile.mkdtemp(prefix="kestrel-demo-selfcheck.")
        try:
            root = os.path.join(work, "mall")
            subprocess.run([PY, os.path.join(HERE, "generate.py"), "--out", root, "--quiet", "--seed", "7",
                            "--stores", "400", "--sub-categories", "2494,2495,2496,2499,4744,1167",
                            "--fault-rate", "0.04"], check=True)
            manifest, result = check_folder(root, problems, args.cli, args.cli_sample)
            check_features(manifest, result, problems)
            # Same options, same bytes.
            again = os.path.join(work, "again")
            subprocess.run([PY, os.path.join(HERE, "generate.py"), "--out", again, "--quiet", "--seed", "7",
                            "--stores", "400", "--sub-categories", "2494,2495,2496,2499,4744,1167",
                            "--fault-rate", "0.04"], check=True)
            if subprocess.run(["diff", "-r", "-q", root, again], capture_output=True).returncode != 0:
                problems.add("two runs with the same options wrote different files")
            if not args.no_server:
                check_server(work, problems)
            if not args.no_nginx:
                check_nginx(work, problems)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("selfcheck: %s" % ("OK" if not problems else "%d problem(s)" % len(problems)))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
