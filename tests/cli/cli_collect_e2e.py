#!/usr/bin/python3
"""kestrel-cli collect from end to end, against the demo mall on loopback.

    cli_collect_e2e.py BIN_DIR SOURCE_DIR [unittest arguments, e.g. a class name]

The demo mall's server.py generates a small mall for the ports it bound and
serves it with faults of its own (500, a stall past the client's read time-out,
a connection dropped mid-body, a redirect). What a run must yield is worked out
here independently: the walk of the listings is done again over the generated
files, with the server's own fault plan deciding which requests fail, and the
values come from the generator's manifest.json.
"""
import csv
import io
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

BIN_DIR = SOURCE_DIR = MALL_TOOLS = None
PY = "/usr/bin/python3"
SUB_CATEGORIES = (2494, 2495, 2496)
GENERATE = "--stores 300 --sub-categories 2494,2495,2496 --seed 5 --fault-rate 0.03"
FAULT_RATE = 0.03
FAULT_MODES = "500,stall,drop,redirect"
# The runs on the faulty mall wait READ_TIMEOUT for a stalled request instead of the default 10 s.
READ_TIMEOUT = ["--read-timeout", "1"]
STALL_SECONDS = 3  # past that read time-out
RUN_TIMEOUT = 300

HEADER = ["ストアURL", "会社名", "ストア名", "ストア名（カタカナ）", "ストア紹介", "郵便番号", "住所", "電話番号",
          "ファックス番号", "販売責任者", "お問い合わせ窓口", "お問い合わせ郵便番号", "お問い合わせ住所",
          "お問い合わせ電話番号", "お問い合わせファックス番号", "お問い合わせメールアドレス", "ストア営業日/時間",
          "カテゴリー名", "チェックリスト"]
CHECK_MARK = "\u25cb"
TRAILING = "".join(chr(c) for c in range(0x21))
# Written as "?" although glibc's CP932 has bytes for them (Windows writes "?").
FORCED_QUESTION = set("\u2014\u2016\u203e\u2212\u301c")
# Where glibc's CP932 writes a character that Python's cp932 codec refuses: the
# text Python reads back from those bytes.
GLIBC_ONLY = {"\u00a5": "\\", "\u00a2": "\uffe0"}

STATUS_TEXT = {"500": "HTTP/1.1 500 Internal Server Error", "generated-500": "HTTP/1.1 500 Internal Server Error",
               "redirect": "HTTP/1.1 302 Found"}
ERROR_LINE = re.compile(r"^\[Error\](.*)\((http://[^()]*)\)$")


# ------------------------------------------------------------------ the mall

class MallServer:
    """server.py on two free loopback ports; stopped on leaving the block."""

    def __init__(self, root, *args):
        self.root = root
        self.args = list(args)

    def __enter__(self):
        # A restart on the ports of an earlier server may find one of them taken
        # for a moment by another test's socket: a few tries before giving up.
        fixed = "--store-port" in self.args
        for attempt in range(10 if fixed else 1):
            self.proc = subprocess.Popen([PY, os.path.join(MALL_TOOLS, "server.py"), "--root", self.root, "--port", "0"]
                                         + self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            ready, _, _ = select.select([self.proc.stdout], [], [], 120)
            line = self.proc.stdout.readline() if ready else ""
            m = re.match(r"READY mall_host=(\S+) store_host=(\S+)", line)
            if m:
                self.mall_host, self.store_host = m.group(1), m.group(2)
                return self
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            errors = self.proc.stderr.read()[:2000]
            self.__exit__()
            if attempt + 1 < (10 if fixed else 1) and "cannot listen" in errors:
                time.sleep(0.5)
                continue
            raise RuntimeError("server.py did not get ready: %r %s" % (line, errors))

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()

    def env(self):
        env = dict(os.environ, KESTREL_MALL_HOST=self.mall_host, KESTREL_STORE_HOST=self.store_host)
        if getattr(self, "tmpdir", None):
            env["TMPDIR"] = self.tmpdir
        return env


def load_manifest(root):
    with open(os.path.join(root, "manifest.json"), encoding="utf-8") as f:
        return json.load(f)


def fault_plan(rate, seed):
    sys.path.insert(0, MALL_TOOLS)
    import server  # the plan the server itself follows
    return server.FaultPlan(rate, seed, FAULT_MODES, "all")


class Listing:
    """The collector's reading of a listing page, written again from its patterns."""

    END = "<!-- /gd2ColumnB2 -->"
    NARROW = "<dt><span>カテゴリで絞る</span></dt>"

    def __init__(self, mall_host, store_host):
        self.next_re = re.compile(r'<li class="elNext"><a href="([^"]+)" rel="next"><span>次へ</span></a></li>')
        self.store_re = re.compile(r'<a href="(http://%s/[^/]+/)"' % re.escape(store_host))
        self.sub_re = re.compile(r'<a href="(http://%s/category/\d+/\d+/\d+/stores/)' % re.escape(mall_host),
                                 re.ASCII)

    def read(self, data):
        text = data.decode("utf-8", "replace")
        end = text.find(self.END)
        if end > 0:
            text = text[:end]
        nxt = self.next_re.search(text)
        narrow = ""
        i = text.find(self.NARROW)
        if i >= 0:
            rest = text[i + len(self.NARROW):]
            j = rest.find("</ul>")
            narrow = rest[:j] if j >= 0 else ""
        return self.store_re.findall(text), nxt.group(1) if nxt else "", self.sub_re.findall(narrow)


def expected_run(root, manifest, plan, sub_ids):
    """What a run over SUB_IDS must do when PLAN decides the served faults:
    {"stored": {id: [store URL...]}, "errors": [(logged URL, fault)...], "served": [(URL, fault)...],
     "requests": n}."""
    mall, store = manifest["mall_host"], manifest["store_host"]
    failing = set(manifest["failing_stores"])
    listing = Listing(mall, store)
    result = {"stored": {}, "errors": [], "served": [], "requests": 0}

    def get(url):
        """The page's bytes, or the fault (a string) it meets."""
        result["requests"] += 1
        parts = urllib.parse.urlsplit(url)
        kind = "mall" if parts.netloc == mall else "store"
        fault = plan.fault_for(kind, parts.path)
        if fault:
            result["served"].append((url, fault))
        if kind == "store" and url[:-len("info.html")] in failing:
            return "generated-500"  # whatever the plan says, such a page answers 500
        if fault:
            return fault
        rel = parts.path.lstrip("/")
        if kind == "mall":
            path = os.path.join(root, "mall", rel + ("index.html" if rel.endswith("/") or not rel else ""))
        else:
            path = os.path.join(root, "store", rel.split("/")[0] + ".html")
        with open(path, "rb") as f:
            return f.read()

    for sub in manifest["sub_categories"]:
        if sub["sub_category_id"] not in sub_ids:
            continue
        stored = []

        def page(url):
            body = get(url)
            if isinstance(body, str):
                result["errors"].append((url, body))
                return None
            return listing.read(body)

        def stores(urls):
            for url in urls:
                if url in stored:
                    continue
                body = get(url + "info.html")
                if isinstance(body, str):
                    result["errors"].append((url, body))
                else:
                    stored.append(url)

        def walk(first):
            if first is None:
                return
            stores(first[0])
            nxt = first[1]
            while nxt:
                p = page(nxt)
                if p is None:
                    return
                stores(p[0])
                nxt = p[1]

        first = page("http://%s/category/%d/%d/stores/" % (mall, sub["category_id"], sub["sub_category_id"]))
        if first is not None:
            walk(first)
            for url in first[2]:
                walk(page(url))
        result["stored"][sub["sub_category_id"]] = stored
    return result


def choose_fault_seed(scratch):
    """A fault seed under which a run meets every served fault kind on profile pages,
    a fault on some listing page other than a category's first, and exactly one
    stall (READ_TIMEOUT each). Chosen on a scratch copy: faults depend on paths only."""
    subprocess.run([PY, os.path.join(MALL_TOOLS, "generate.py"), "--out", scratch, "--quiet"] + GENERATE.split(),
                   check=True, timeout=120)
    manifest = load_manifest(scratch)
    firsts = {"/category/%d/%d/stores/" % (s["category_id"], s["sub_category_id"]) for s in manifest["sub_categories"]}
    for seed in range(1, 1000):
        run = expected_run(scratch, manifest, fault_plan(FAULT_RATE, seed), set(SUB_CATEGORIES))
        kinds = {(urllib.parse.urlsplit(u).netloc == manifest["store_host"], f) for u, f in run["errors"]}
        paths = {urllib.parse.urlsplit(u).path for u, _ in run["errors"]}
        if (sum(f == "stall" for _, f in run["errors"]) == 1 and not paths & firsts
                and all((True, f) in kinds for f in ("500", "drop", "redirect"))
                and any(not on_store for on_store, _ in kinds)):
            return seed
    raise AssertionError("no fault seed gives this mall one stall and every fault kind; the generator changed?")


# ------------------------------------------------------------------ kestrel-cli and its CSV

def run_cli(args, env, timeout=RUN_TIMEOUT):
    return subprocess.run([os.path.join(BIN_DIR, "kestrel-cli")] + args, env=env, capture_output=True,
                          timeout=timeout)


def read_csv(path):
    with open(path, "rb") as f:
        raw = f.read()
    with open(path, encoding="cp932", newline="") as f:
        rows = list(csv.reader(f))
    return raw, rows


def read_xlsx(path):
    """The workbook's rows as openpyxl reads them, Excel's _xHHHH_ escapes undone, "" for no cell."""
    from openpyxl import load_workbook
    from openpyxl.utils.escape import unescape
    sheet = load_workbook(path, read_only=True).worksheets[0]
    return [["" if v is None else unescape(v) for v in row]
            for row in sheet.iter_rows(max_col=19, values_only=True)]


def exported(value):
    """A manifest value as the CSV holds it, read back with Python's cp932 codec."""
    out = []
    for c in value.rstrip(TRAILING):
        if c in FORCED_QUESTION:
            out.append("?")
        elif c in GLIBC_ONLY:
            out.append(GLIBC_ONLY[c])
        else:
            try:
                c.encode("cp932")
                out.append(c)
            except UnicodeEncodeError:
                out.append("?")
    return "".join(out)


def store_id(url, store_host):
    prefix = "http://%s/" % store_host
    rest = url[len(prefix):] if url.startswith(prefix) else ""
    return rest.split("/")[0] if "/" in rest else ""


def error_lines(stderr):
    return [line for line in stderr.decode("utf-8", "replace").splitlines() if line.startswith("[Error]")]


class CsvChecks:
    def assertFileShape(self, raw, rows):
        self.assertFalse(raw.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        self.assertTrue(raw.startswith(",".join(HEADER).encode("cp932") + b"\r\n"), raw[:300])
        self.assertTrue(raw.endswith(b"\r\n"))
        self.assertEqual(rows[0], HEADER)
        for row in rows:
            self.assertEqual(len(row), 19, row)

    def assertRowsOf(self, rows, manifest, stored, marked=frozenset()):
        """ROWS (header left out) hold exactly the STORED stores, per sub-category in order."""
        names = {s["sub_category_id"]: s["sub_category_name"] for s in manifest["sub_categories"]}
        want_order = [(sub, url) for sub in SUB_CATEGORIES if sub in stored for url in stored[sub]]
        got_order = [(row[17], row[0]) for row in rows]
        self.assertEqual(got_order, [(names[sub], url) for sub, url in want_order])
        for (sub, url), row in zip(want_order, rows):
            want = [url] + [exported(v) for v in manifest["values"][url]]
            self.assertEqual(row[:17], want, url)
            mark = CHECK_MARK if store_id(url, manifest["store_host"]) in marked else ""
            self.assertEqual(row[18], mark, url)


# ------------------------------------------------------------------ the tests

class FaultyMallTest(unittest.TestCase, CsvChecks):
    """A run of three sub-categories on a mall whose server fails some requests."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        cls.seed = choose_fault_seed(os.path.join(cls.work, "scratch"))
        cls.root = os.path.join(cls.work, "mall")
        cls.fault_log = os.path.join(cls.work, "faults.jsonl")
        cls.server = MallServer(cls.root, "--generate", GENERATE, "--fault-rate", str(FAULT_RATE),
                                "--fault-seed", str(cls.seed), "--fault-modes", FAULT_MODES,
                                "--stall-seconds", str(STALL_SECONDS), "--fault-log", cls.fault_log)
        cls.server.__enter__()
        try:
            cls.manifest = load_manifest(cls.root)
            cls.expected = expected_run(cls.root, cls.manifest, fault_plan(FAULT_RATE, cls.seed), set(SUB_CATEGORIES))
            cls.csv = os.path.join(cls.work, "out.csv")
            cls.result = run_cli(["collect", "--csv", cls.csv] + READ_TIMEOUT + [str(i) for i in SUB_CATEGORIES],
                                 cls.server.env())
            with open(cls.fault_log, encoding="utf-8") as f:
                cls.served = [json.loads(line) for line in f]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_exit_status_is_zero(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr.decode("utf-8", "replace")[-3000:])

    def test_csv_holds_every_store_once_per_sub_category_in_listing_order(self):
        raw, rows = read_csv(self.csv)
        self.assertFileShape(raw, rows)
        self.assertRowsOf(rows[1:], self.manifest, self.expected["stored"])

    def test_nothing_is_lost_but_the_faulty_pages(self):
        # The expectation itself: the manifest's stores less those whose pages
        # fail, and the stores only listed on failed listing pages.
        failed = {u for u, f in self.expected["errors"]}
        for sub in self.manifest["sub_categories"]:
            got = self.expected["stored"][sub["sub_category_id"]]
            self.assertTrue(set(got) <= set(sub["stores"]))
            self.assertFalse(set(got) & failed)
        listing_faults = [u for u, f in self.expected["errors"] if not u.startswith("http://" + self.server.store_host)]
        self.assertTrue(listing_faults, "the seed was chosen to fail a listing page")

    def test_each_failed_request_is_one_error_line_with_its_url(self):
        lines = error_lines(self.result.stderr)
        parsed = [ERROR_LINE.match(line) for line in lines]
        self.assertTrue(all(parsed), [line for line, m in zip(lines, parsed) if not m])
        self.assertEqual([m.group(2) for m in parsed], [url for url, _ in self.expected["errors"]])
        for m, (url, fault) in zip(parsed, self.expected["errors"]):
            message = m.group(1)
            if fault in STATUS_TEXT:
                self.assertEqual(message, STATUS_TEXT[fault], url)
            elif fault == "stall":  # within --read-timeout, long before the server gives up
                self.assertEqual(message, "Read timed out.", url)
            else:  # a dropped or stalled body: the client's own message
                self.assertTrue(message and not message.startswith("HTTP/"), (url, fault, message))
        self.assertTrue(any(f == "generated-500" for _, f in self.expected["errors"]))

    def test_the_server_served_the_predicted_faults(self):
        self.assertEqual(sorted((r["url"], r["fault"]) for r in self.served), sorted(self.expected["served"]))
        self.assertEqual({r["fault"] for r in self.served}, {"500", "stall", "drop", "redirect"})

    def test_a_closed_output_pipe_does_not_end_the_run(self):
        # "kestrel-cli collect ... 2>&1 | head -1": the reader is gone before the first
        # [Error] line; the writes fail, the run goes on and exports what it always does.
        self.assertTrue(error_lines(self.result.stderr), "this mall makes the run write error lines")
        out = os.path.join(self.work, "piped.csv")
        proc = subprocess.Popen([os.path.join(BIN_DIR, "kestrel-cli"), "collect", "--csv", out] + READ_TIMEOUT
                                + [str(i) for i in SUB_CATEGORIES], env=self.server.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        proc.stdout.close()
        self.assertEqual(proc.wait(timeout=RUN_TIMEOUT), 0)
        with open(out, "rb") as f, open(self.csv, "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_check_list_marks_exactly_the_listed_stores(self):
        store_host = self.manifest["store_host"]
        stored = self.expected["stored"]
        every = [u for sub in SUB_CATEGORIES for u in stored[sub]]
        in_two = [u for u in every if every.count(u) > 1][:1]
        faulty = [u for u, _ in self.expected["errors"] if store_id(u, store_host)][:1]
        self.assertTrue(in_two and faulty)
        listed = {store_id(u, store_host) for u in stored[2494][::5] + stored[2496][1::7] + in_two + faulty}
        listed.add("no-such-store")
        check_list = os.path.join(self.work, "checklist.txt")
        with open(check_list, "wb") as f:
            f.write("".join(i + "\r\n" for i in sorted(listed)).encode("cp932"))
        out = os.path.join(self.work, "checked.csv")
        result = run_cli(["collect", "--csv", out, "--check-list", check_list] + READ_TIMEOUT
                         + [str(i) for i in SUB_CATEGORIES], self.server.env())
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace")[-3000:])
        raw, rows = read_csv(out)
        self.assertFileShape(raw, rows)
        self.assertRowsOf(rows[1:], self.manifest, stored, marked=listed)
        self.assertGreaterEqual(sum(row[18] == CHECK_MARK for row in rows[1:]), len(listed) - 1)


class CleanMallTest(unittest.TestCase, CsvChecks):
    """A slow mall without faults: stopping a run, and a CSV that cannot be written."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        cls.root = os.path.join(cls.work, "mall")
        cls.request_log = os.path.join(cls.work, "requests.jsonl")
        cls.server = MallServer(cls.root, "--generate", "--stores 200 --sub-categories 2494,2495,2496 --seed 8 "
                                "--fault-rate 0", "--latency", "20", "--request-log", cls.request_log)
        cls.server.__enter__()
        # A temporary folder of its own: what other programs' killed runs left in the shared
        # one would be named on stderr.
        cls.server.tmpdir = os.path.join(cls.work, "tmp")
        os.mkdir(cls.server.tmpdir)
        cls.manifest = load_manifest(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.work, ignore_errors=True)

    def store_requests(self, since=0.0):
        """The store pages requested from the time given on (an earlier run's last request
        may be logged after the log was emptied)."""
        with open(self.request_log, encoding="utf-8") as f:
            return [r for r in map(json.loads, f) if r["host"] == "store" and r["time"] >= since]

    def stop_with(self, signum, status):
        """A run stopped by SIGNUM once 25 profiles were requested: exit STATUS, and the
        CSV holds every store requested and nothing after."""
        open(self.request_log, "w").close()
        out = os.path.join(self.work, "stopped.csv")
        started = round(time.time(), 3)
        proc = subprocess.Popen([os.path.join(BIN_DIR, "kestrel-cli"), "collect", "--csv", out]
                                + [str(i) for i in SUB_CATEGORIES], env=self.server.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while len(self.store_requests(started)) < 25 and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        proc.send_signal(signum)
        _, stderr = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, status, stderr.decode("utf-8", "replace"))
        self.assertEqual(error_lines(stderr), [])

        raw, rows = read_csv(out)
        self.assertFileShape(raw, rows)
        # Every profile requested was stored, and nothing after it; a stop ends
        # the request under way, so the last one requested may be missing.
        requested = [r["url"][:-len("info.html")] for r in self.store_requests(started)]
        stored_urls = [row[0] for row in rows[1:]]
        self.assertIn(stored_urls, (requested, requested[:-1]))
        total = sum(len(s["stores"]) for s in self.manifest["sub_categories"])
        self.assertGreaterEqual(len(requested), 25)
        self.assertLess(len(requested), total)
        names = [s["sub_category_name"] for s in self.manifest["sub_categories"]]
        reached = sorted({names.index(row[17]) for row in rows[1:]})
        stored = {}
        for s in self.manifest["sub_categories"][:reached[-1] + 1]:
            n = sum(row[17] == s["sub_category_name"] for row in rows[1:])
            stored[s["sub_category_id"]] = s["stores"][:n]
            if s is not self.manifest["sub_categories"][reached[-1]]:
                self.assertEqual(n, len(s["stores"]), "earlier sub-categories are complete")
        self.assertRowsOf(rows[1:], self.manifest, stored)
        # The scratch database went with the run.
        self.assertNotIn(b".sqlite", stderr)

    def test_sigint_stops_the_run_and_exports_what_was_stored(self):
        self.stop_with(signal.SIGINT, 130)

    def test_sigterm_stops_the_run_like_sigint(self):
        self.stop_with(signal.SIGTERM, 143)

    def test_sighup_stops_the_run_like_sigint(self):
        self.stop_with(signal.SIGHUP, 129)

    def test_workbook_alone_or_beside_the_csv_holds_the_same_rows_with_every_character(self):
        csv_out = os.path.join(self.work, "both.csv")
        both = os.path.join(self.work, "both.xlsx")
        alone = os.path.join(self.work, "alone.xlsx")
        result = run_cli(["collect", "--csv", csv_out, "--xlsx", both, "2494"], self.server.env())
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace")[-3000:])
        result = run_cli(["collect", "--xlsx", alone, "2494"], self.server.env())
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace")[-3000:])
        self.assertFalse(os.path.exists(os.path.join(self.work, "alone.csv")))

        _, csv_rows = read_csv(csv_out)
        rows = read_xlsx(both)
        self.assertEqual(rows, read_xlsx(alone))
        self.assertEqual(rows[0], HEADER)
        self.assertEqual([(r[0], r[17], r[18]) for r in rows], [(r[0], r[17], r[18]) for r in csv_rows])
        sub = next(s for s in self.manifest["sub_categories"] if s["sub_category_id"] == 2494)
        self.assertEqual(len(rows), 1 + len(sub["stores"]))
        for row in rows[1:]:
            # The manifest's own text: nothing turned into "?" as in the CSV.
            self.assertEqual(row[1:17], [v.rstrip(TRAILING) for v in self.manifest["values"][row[0]]], row[0])

    def test_workbook_target_that_cannot_be_written_fails_without_a_file(self):
        folder = os.path.join(self.work, "a-folder-for-xlsx")
        os.mkdir(folder)
        result = run_cli(["collect", "--xlsx", folder, "2496"], self.server.env())
        self.assertEqual(result.returncode, 1)
        self.assertIn(folder.encode(), result.stderr)
        self.assertEqual(os.listdir(folder), [])
        self.assertEqual(sorted(n for n in os.listdir(self.work) if n.startswith("a-folder-for-xlsx")),
                         ["a-folder-for-xlsx"])

    def test_csv_target_that_cannot_be_written_fails_at_once_without_a_file(self):
        folder = os.path.join(self.work, "a-folder")
        os.mkdir(folder)
        targets = [folder, os.path.join(self.work, "no-such-folder", "out.csv")]
        locked = os.path.join(self.work, "locked")
        os.mkdir(locked, 0o555)
        if os.geteuid() != 0:  # permissions do not bind the superuser
            targets.append(os.path.join(locked, "out.csv"))
        for target in targets:
            with self.subTest(target=target):
                open(self.request_log, "w").close()
                result = run_cli(["collect", "--csv", target, "2496"], self.server.env())
                self.assertEqual(result.returncode, 1)
                self.assertIn(target.encode(), result.stderr, "a message names the target")
                self.assertEqual(error_lines(result.stderr), [])
                # The command line speaks English; the window keeps the Japanese line.
                self.assertIn(b"The file " + target.encode() + b" cannot be created: ", result.stderr)
                self.assertNotIn("作成できません".encode(), result.stderr)
                with open(self.request_log, encoding="utf-8") as f:
                    self.assertEqual(f.read(), "", "no request before the target is known to work")
        self.assertTrue(os.path.isdir(folder))
        self.assertEqual(os.listdir(folder), [])
        self.assertEqual(os.listdir(locked), [])
        self.assertFalse(os.path.exists(os.path.join(self.work, "no-such-folder")))

    def test_a_full_disk_keeps_the_old_csv_and_the_run(self):
        small = os.path.join(self.work, "small")
        os.mkdir(small)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "kestrel-e2e", small],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here (%s); the full-disk case needs root"
                          % mounted.stderr.decode("utf-8", "replace").strip())
        try:
            target = os.path.join(small, "out.csv")
            with open(target, "wb") as f:
                f.write(b"old content\r\n")
            result = run_cli(["collect", "--csv", target] + [str(i) for i in SUB_CATEGORIES], self.server.env())
            stderr = result.stderr.decode("utf-8", "replace")
            self.assertEqual(result.returncode, 1, stderr)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"old content\r\n")
            self.assertEqual(os.listdir(small), ["out.csv"], "no temporary file is left")
        finally:
            subprocess.run(["umount", "-l", small])
        # The run is kept, and the message says where and how to export it again.
        m = re.search(r"kestrel-cli export --db (\S+) --csv OUT ((?:\d+ ?)+)$", stderr, re.M)
        self.assertTrue(m, stderr)
        database = m.group(1)
        self.assertEqual(m.group(2).split(), [str(i) for i in SUB_CATEGORIES])
        try:
            import sqlite3
            with sqlite3.connect(database) as db:
                stored = db.execute("select count(*) from STORES").fetchone()[0]
            self.assertEqual(stored, sum(len(s["stores"]) for s in self.manifest["sub_categories"]))
        finally:
            if os.path.exists(database):
                os.remove(database)


class ArgumentsTest(unittest.TestCase):
    """Bad command lines end with status 2 before anything is fetched or written."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        self.out = os.path.join(self.work, "out.csv")
        # A port nobody listens on: a request would show up as an [Error] line.
        self.env = dict(os.environ, KESTREL_MALL_HOST="127.0.0.1:9", KESTREL_STORE_HOST="127.0.0.1:9")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_bad_arguments_give_status_2(self):
        out = self.out
        cases = [
            [], ["collect"], ["no-such-command"], ["collect", "2494"], ["collect", "--csv"],
            ["collect", "--csv", out], ["collect", "--csv", out, "abc"], ["collect", "--csv", out, "-1"],
            ["collect", "--csv", out, "2494x"], ["collect", "--csv", out, "2494", "--bogus"],
            ["collect", "--csv", out, "2494", "--check-list"], ["collect", "--csv", out, "99999999"],
            ["collect", "--csv", out, "2494", "4294967296"],
            ["collect", "--xlsx"], ["collect", "--xlsx", out], ["collect", "--csv", out, "--xlsx"],
            ["collect", "--check-list", out, "2494"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run_cli(args, self.env, timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(b"usage:", result.stderr)
                self.assertEqual(error_lines(result.stderr), [])
                self.assertFalse(os.path.exists(out))

    def test_a_check_list_that_is_not_a_regular_file_fails_at_once(self):
        # A FIFO nobody writes to would hold the command for good.
        fifo = os.path.join(self.work, "list.fifo")
        os.mkfifo(fifo)
        for source in (fifo, self.work):
            with self.subTest(source=source):
                result = run_cli(["collect", "--csv", self.out, "--check-list", source, "2494"], self.env,
                                 timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"The file " + source.encode() + b" cannot be opened: Not a regular file\n",
                              result.stderr)
                self.assertNotIn("開けません".encode(), result.stderr)
                self.assertEqual(error_lines(result.stderr), [])
                self.assertFalse(os.path.exists(self.out))

    def test_missing_check_list_file_fails_before_the_run(self):
        missing = os.path.join(self.work, "no-such-list.txt")
        result = run_cli(["collect", "--csv", self.out, "--check-list", missing, "2494"], self.env, timeout=60)
        self.assertEqual(result.returncode, 1)
        # The command line speaks English; the window keeps the Japanese line.
        self.assertIn(b"The file " + missing.encode() + b" cannot be opened: No such file or directory\n",
                      result.stderr)
        self.assertNotIn("開けません".encode(), result.stderr)
        self.assertEqual(error_lines(result.stderr), [])
        self.assertFalse(os.path.exists(self.out))

    def test_a_store_list_that_cannot_be_opened_is_a_wrong_argument(self):
        missing = os.path.join(self.work, "no-such-stores.txt")
        result = run_cli(["collect", "--csv", self.out, "--stores", missing], self.env, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"The file " + missing.encode() + b" cannot be opened: No such file or directory\n",
                      result.stderr)
        self.assertNotIn("開けません".encode(), result.stderr)
        self.assertFalse(os.path.exists(self.out))


def main():
    global BIN_DIR, SOURCE_DIR, MALL_TOOLS
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    BIN_DIR, SOURCE_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    MALL_TOOLS = os.path.join(SOURCE_DIR, "tools", "demo-mall")
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
