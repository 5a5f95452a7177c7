#!/usr/bin/python3
"""kestrel-cli collect against today's shape of the mall on loopback (https, a test CA).

    cli_today_e2e.py BIN_DIR SOURCE_DIR [unittest arguments]

tools/demo-mall/today_mall.py serves profile pages with their data in
__NEXT_DATA__ and the item search service with its 999-hit cap; the rules are
the shipped tools/rules/todays-mall*.json.
"""
import csv
import glob
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest

BIN_DIR = SOURCE_DIR = None
SECRET = "Kx9-secret-app-id-7QzW"
RUN_TIMEOUT = 240


class TodayMall:
    def __init__(self, scratch, *args):
        self.scratch = scratch
        self.log = os.path.join(scratch, "requests-%d.log" % id(self))
        sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "demo-mall"))
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE_DIR, "tools", "demo-mall", "today_mall.py"), "--tls-dir",
             os.path.join(scratch, "tls"), "--app-id", SECRET, "--request-log", self.log] + list(args),
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        m = re.match(r"READY host=(\S+)", line)
        if not m:
            self.process.kill()
            raise RuntimeError("the mall did not start: %r" % line)
        self.host = m.group(1)

    def close(self):
        self.process.kill()
        self.process.wait()

    def requests(self):
        with open(self.log) as f:
            return [line.rstrip("\n") for line in f]

    def env(self, app_id=SECRET):
        env = dict(os.environ, KESTREL_STORE_HOST=self.host, KESTREL_SEARCH_HOST=self.host,
                   KESTREL_MALL_HOST=self.host, TMPDIR=self.scratch,
                   KESTREL_DATA_DIR=os.path.join(self.scratch, "data"))
        env.pop("KESTREL_APP_ID", None)
        if app_id is not None:
            env["KESTREL_APP_ID"] = app_id
        return env


def rules(name):
    return os.path.join(SOURCE_DIR, "tools", "rules", name)


def cli(args, env):
    return subprocess.run([os.path.join(BIN_DIR, "kestrel-cli")] + args, env=env, capture_output=True,
                          timeout=RUN_TIMEOUT)


def csv_rows(path):
    with open(path, encoding="cp932", newline="") as f:
        return list(csv.reader(f))[1:]


def today_mall():
    sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "demo-mall"))
    import today_mall as mall
    return mall


class ItemSearchTest(unittest.TestCase):
    """One run of three sub-categories through the item search service."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.scratch = cls.dir.name
        cls.mall = TodayMall(cls.scratch)
        cls.csv = os.path.join(cls.scratch, "out.csv")
        cls.xlsx = os.path.join(cls.scratch, "out.xlsx")
        cls.db = os.path.join(cls.scratch, "run.db")
        cls.report = os.path.join(cls.scratch, "report.json")
        cls.collected = cli(["collect", "--rules", rules("todays-mall-search.json"), "--ca-file",
                       os.path.join(cls.scratch, "tls", "ca.pem"), "--delay", "0", "--search-delay", "0", "--db",
                       cls.db, "--report",
                       cls.report, "--csv", cls.csv, "--xlsx", cls.xlsx, "2494", "2495", "2496"], cls.mall.env())
        cls.stderr = cls.collected.stderr.decode("utf-8", "replace")

    @classmethod
    def tearDownClass(cls):
        cls.mall.close()
        cls.dir.cleanup()

    def test_every_seller_once_per_sub_category_and_the_removed_ones_not_at_all(self):
        self.assertEqual(self.collected.returncode, 0, self.stderr)
        mall = today_mall()
        rows = csv_rows(self.csv)
        for category, name in ((2494, "レディースファッション"), (2495, "メンズファッション")):
            urls = [r[0] for r in rows if r[17] == name]
            expected = {"https://%s/%s/" % (self.mall.host, s) for s in mall.sellers(category)
                        if s not in mall.GONE}
            self.assertEqual(len(urls), len(set(urls)))
            self.assertEqual(set(urls), expected)
        self.assertEqual(json.load(open(self.report))["gone"], len(mall.GONE))
        gone_lines = [l for l in self.stderr.splitlines() if "ストアはモールから削除されています。" in l]
        self.assertEqual(len(gone_lines), len(mall.GONE))
        self.assertTrue(all(l.startswith("[Warning]") for l in gone_lines))
        # The profile fields as the rules read them, the inquiry address in its parts.
        row = next(r for r in rows if r[0].endswith("/s2494-001/"))
        self.assertEqual(row[1:3], ["株式会社デモ1", "デモストアs2494-001"])
        self.assertEqual(row[12], "大阪府大阪市北区梅田1-2 ビル2階")

    def test_a_single_price_beyond_the_cap_is_one_warning_with_what_it_could_not_reach(self):
        lines = [l for l in self.stderr.splitlines() if "beyond the 999" in l]
        self.assertEqual(len(lines), 1, self.stderr)
        self.assertTrue(lines[0].startswith("[Warning]Sub-category 2495: 1500 hits at the price 1980; 501 of"))
        # The walk never asks past the 999th hit, and each request once.
        searches = [r for r in self.mall.requests() if "itemSearch" in r]
        self.assertEqual(len(searches), len(set(searches)))
        for r in searches:
            start, results = (int(re.search(key + r"=(\d+)", r).group(1)) for key in ("start", "results"))
            self.assertLessEqual(start + results, 1000, r)
        report = json.load(open(self.report))
        self.assertEqual(report["search_requests"], len(searches))
        self.assertEqual(report["search_budget_left"], 50000 - len(searches))

    def test_the_application_id_is_in_no_output(self):
        self.assertNotIn(SECRET, self.stderr)
        for path in [self.csv, self.xlsx, self.report] + glob.glob(self.db + "*"):
            with open(path, "rb") as f:
                self.assertNotIn(SECRET.encode(), f.read(), path)


class RefusedAndMissingIdTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.mall = TodayMall(self.dir.name)
        self.args = ["collect", "--rules", rules("todays-mall-search.json"), "--ca-file",
                     os.path.join(self.dir.name, "tls", "ca.pem"), "--delay", "0", "--retries", "2", "--csv",
                     os.path.join(self.dir.name, "out.csv"), "2494", "2495"]

    def tearDown(self):
        self.mall.close()
        self.dir.cleanup()

    def test_a_refused_id_ends_the_run_with_one_error_line(self):
        run = cli(self.args, self.mall.env("wrong-id-123"))
        stderr = run.stderr.decode()
        self.assertEqual(run.returncode, 1, stderr)
        errors = [l for l in stderr.splitlines() if l.startswith("[Error]")]
        self.assertEqual(len(errors), 1, stderr)
        self.assertIn("appid=***", errors[0])
        self.assertNotIn("wrong-id-123", stderr)
        self.assertEqual(len(self.mall.requests()), 1)

    def test_no_id_is_a_usage_error_before_any_request(self):
        run = cli(self.args, self.mall.env(None))
        stderr = run.stderr.decode()
        self.assertEqual(run.returncode, 2, stderr)
        self.assertIn("KESTREL_APP_ID", stderr)
        self.assertIn("--app-id-file", stderr)
        self.assertEqual(self.mall.requests(), [])

    def test_an_id_file_that_cannot_be_read_is_named_with_its_reason(self):
        folder = os.path.join(self.dir.name, "a folder")
        os.mkdir(folder)
        fifo = os.path.join(self.dir.name, "a fifo")
        os.mkfifo(fifo)
        empty = os.path.join(self.dir.name, "empty.txt")
        open(empty, "w").close()
        long_line = os.path.join(self.dir.name, "long.txt")
        with open(long_line, "w") as f:
            f.write("x" * 5000)
        cases = [
            (os.path.join(self.dir.name, "missing.txt"), "cannot be read"),
            (folder, "cannot be read"),
            (fifo, "cannot be read"),  # refused, not waited on
            ("/dev/zero", "cannot be read"),  # never read without end
            (empty, "holds no application id"),
            (long_line, "longer than 4096 bytes"),
        ]
        for path, reason in cases:
            with self.subTest(path=path):
                run = cli(self.args[:-2] + ["--app-id-file", path, "2496"], self.mall.env(None))
                stderr = run.stderr.decode()
                self.assertEqual(run.returncode, 2, stderr)
                self.assertIn("The application id file %s " % path, stderr)
                self.assertIn(reason, stderr)
                self.assertNotIn("set the environment variable", stderr)
                self.assertEqual(self.mall.requests(), [])

    def test_the_id_from_a_file_first_line_trimmed(self):
        id_file = os.path.join(self.dir.name, "appid.txt")
        with open(id_file, "w") as f:
            f.write("  %s \nsecond line\n" % SECRET)
        run = cli(self.args[:-2] + ["--app-id-file", id_file, "2496"], self.mall.env(None))
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        self.assertNotIn(SECRET, run.stderr.decode())


class EchoingService:
    """A plain-http item search service whose answers echo the request: a reason phrase
    with the whole request target, or a redirect to another host carrying the id."""

    def __init__(self, mode):
        import http.server
        import threading

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                if mode == "reason":
                    self.send_response(500, "Error at %s" % self.path)
                elif mode == "redirect":
                    self.send_response(302)
                    self.send_header("Location", "http://elsewhere.example/%s/x?appid=%s" % (SECRET, SECRET))
                else:  # an invalid Location that holds the id
                    self.send_response(302)
                    self.send_header("Location", "http://[::1/%s" % SECRET)
                self.send_header("Content-Length", "0")
                self.end_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.host = "127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class HostileSearchService:
    """A plain-http item search service that answers one fixed document, and
    today's profile pages for the ids it names."""

    def __init__(self, answer):
        import http.server
        import threading
        mall = today_mall()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                if "itemSearch" in self.path:
                    body, kind = json.dumps(answer).encode(), "application/json"
                else:
                    body, kind = mall.profile_page(self.path.split("/")[1]), "text/html; charset=UTF-8"
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.host = "127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class HostileSearchTest(unittest.TestCase):
    """Answers that lie: nothing is lost silently, nothing loops."""

    def run_against(self, answer):
        with open(rules("todays-mall-search.json"), encoding="utf-8") as f:
            document = json.load(f)
        document["scheme"] = "http"
        scratch = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", scratch]))
        service = HostileSearchService(answer)
        self.addCleanup(service.close)
        rules_file = os.path.join(scratch, "rules.json")
        with open(rules_file, "w", encoding="utf-8") as f:
            json.dump(document, f)
        out, report = os.path.join(scratch, "out.csv"), os.path.join(scratch, "report.json")
        env = dict(os.environ, KESTREL_SEARCH_HOST=service.host, KESTREL_STORE_HOST=service.host,
                   KESTREL_MALL_HOST=service.host, KESTREL_APP_ID=SECRET, TMPDIR=scratch,
                   KESTREL_DATA_DIR=os.path.join(scratch, "data"))
        run = cli(["collect", "--rules", rules_file, "--delay", "0", "--search-delay", "0", "--retries", "0",
                   "--report", report, "--csv", out, "2496"], env)
        with open(report) as f:
            account = json.load(f)
        return run, csv_rows(out), account

    def test_answers_that_contradict_the_request_leave_the_sub_category_unfinished(self):
        hit = lambda price, sid: {"code": "c%d" % price, "price": price,
                                   "seller": {"sellerId": sid, "url": "https://store.shopping.yahoo.co.jp/%s/" % sid}}
        cases = [
            ("an empty page while its total promises more",
             {"totalResultsAvailable": 500, "totalResultsReturned": 0, "firstResultsPosition": 0, "hits": []},
             "no hits although its total promises 500"),
            ("hits not sorted by price",
             {"totalResultsAvailable": 2, "totalResultsReturned": 2, "firstResultsPosition": 1,
              "hits": [hit(300, "list-a"), hit(200, "list-b")]}, "not sorted by price"),
        ]
        for name, answer, message in cases:
            with self.subTest(name):
                run, rows, account = self.run_against(answer)
                stderr = run.stderr.decode()
                errors = [l for l in stderr.splitlines() if l.startswith("[Error]")]
                self.assertEqual(len(errors), 1, stderr)
                self.assertIn(message, errors[0])
                self.assertIn("appid=***", errors[0])
                self.assertEqual(account["sub_categories_finished"], 0)
                self.assertEqual(run.returncode, 1 if not rows else 0, stderr)

    def test_a_seller_without_a_usable_url_is_taken_by_its_id(self):
        answer = {"totalResultsAvailable": 3, "totalResultsReturned": 3, "firstResultsPosition": 1, "hits": [
            {"code": "a", "price": 100, "seller": {"sellerId": "list-a"}},
            {"code": "b", "price": 200, "seller": {"sellerId": "list-b", "url": ""}},
            {"code": "c", "price": 300, "seller": {"sellerId": "list-c", "url": 7}}]}
        run, rows, account = self.run_against(answer)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        self.assertEqual([r[0].rstrip("/").rsplit("/", 1)[1] for r in rows], ["list-a", "list-b", "list-c"])
        self.assertEqual(account["sub_categories_finished"], 1)


class EchoedIdTest(unittest.TestCase):
    """The id never leaves the HTTP client, whatever the answer echoes."""

    def test_no_output_holds_the_id(self):
        with open(rules("todays-mall-search.json"), encoding="utf-8") as f:
            document = json.load(f)
        document["scheme"] = "http"
        document["follow_redirects"] = True
        document["delay"] = 0
        for mode in ("reason", "redirect", "invalid"):
            with self.subTest(mode=mode), tempfile.TemporaryDirectory() as scratch:
                service = EchoingService(mode)
                self.addCleanup(service.close)
                rules_file = os.path.join(scratch, "rules.json")
                with open(rules_file, "w", encoding="utf-8") as f:
                    json.dump(document, f)
                out, db, report = (os.path.join(scratch, n) for n in ("out.csv", "run.db", "report.json"))
                env = dict(os.environ, KESTREL_SEARCH_HOST=service.host, KESTREL_STORE_HOST=service.host,
                           KESTREL_MALL_HOST=service.host, KESTREL_APP_ID=SECRET, TMPDIR=scratch,
                           KESTREL_DATA_DIR=os.path.join(scratch, "data"))
                run = cli(["collect", "--rules", rules_file, "--retries", "1", "--retry-wait", "0", "--db", db,
                           "--report", report, "--csv", out, "2494"], env)
                stderr = run.stderr.decode("utf-8", "replace")
                self.assertIn("[Error]", stderr)
                self.assertNotIn(SECRET, stderr)
                for path in [out, report] + glob.glob(db + "*"):
                    with open(path, "rb") as f:
                        self.assertNotIn(SECRET.encode(), f.read(), path)


class StoreListTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.scratch = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def collect(self, mall, content, *extra):
        listing = os.path.join(self.scratch, "my stores.txt")
        with open(listing, "wb") as f:
            f.write(content)
        out = os.path.join(self.scratch, "out.csv")
        run = cli(["collect", "--rules", rules("todays-mall.json"), "--ca-file",
                   os.path.join(self.scratch, "tls", "ca.pem"), "--csv", out, "--stores", listing] + list(extra),
                  mall.env(None))
        return run, out

    def test_store_list_files(self):
        mall = TodayMall(self.scratch)
        self.addCleanup(mall.close)
        host = mall.host
        cases = [
            # (content, exit status, store ids in CSV order or the error's line number)
            (b"list-a\nlist-b\n", 0, ["list-a", "list-b"]),
            (b"\xef\xbb\xbflist-a\r\n\r\nhttps://store.shopping.yahoo.co.jp/list-b/info.html\rlist-a\n", 0,
             ["list-a", "list-b"]),
            (b"\xff\xfe" + ("list-c\r\nhttp://%s/list-d/\r\n" % host).encode("utf-16-le"), 0,
             ["list-c", "list-d"]),
            (b"list-a\ns2494-007\n", 0, ["list-a"]),  # a removed store is not stored
            (b"list-a\n\nhttps://elsewhere.example/list-b/\n", 2, 3),
            (b"list-a\n\x83\x58\x83\x67\x83\x41\n", 2, 2),  # code page 932 text, not an id
            (b"list-a\n../x\n", 2, 2),
            # UTF-16 without a mark is read as UTF-16, never cut at its first NUL.
            ("list-a\r\nlist-b\r\nlist-c\r\n".encode("utf-16-le"), 0, ["list-a", "list-b", "list-c"]),
            ("list-a\nlist-b\n".encode("utf-16-be"), 0, ["list-a", "list-b"]),
            # A NUL, or a line far longer than any id, is named; nothing after it is lost silently.
            (b"list-a\nab\0cd\nlist-b", 2, 2),
            (b"list-a\n" + b"y" * (2 << 20) + b"\nlist-b\n", 2, 2),
            (b"list-a\nhttps://store.shopping.yahoo.co.jp/" + b"z" * 256 + b"/\n", 2, 2),
        ]
        for content, status, expected in cases:
            with self.subTest(content=content):
                before = len(mall.requests())
                run, out = self.collect(mall, content, "--delay", "0")
                stderr = run.stderr.decode("utf-8", "replace")
                self.assertEqual(run.returncode, status, stderr)
                if status == 0:
                    rows = csv_rows(out)
                    self.assertEqual([r[0] for r in rows], ["https://%s/%s/" % (host, i) for i in expected])
                    self.assertTrue(all(r[17] == "my stores.txt" for r in rows))
                else:
                    self.assertIn("my stores.txt: line %d: " % expected, stderr)
                    self.assertEqual(len(mall.requests()), before)

    def test_a_489_burst_doubles_the_pace_and_loses_nothing_with_retries(self):
        mall = TodayMall(self.scratch, "--burst-489", "2:2")
        self.addCleanup(mall.close)
        ids = ["list-%d" % i for i in range(5)]
        report = os.path.join(self.scratch, "r.json")
        run, out = self.collect(mall, "\n".join(ids).encode(), "--delay", "0", "--retries", "3", "--retry-wait",
                                "0", "--report", report)
        stderr = run.stderr.decode()
        self.assertEqual(run.returncode, 0, stderr)
        self.assertEqual([r[0] for r in csv_rows(out)], ["https://%s/%s/" % (mall.host, i) for i in ids])
        paces = re.findall(r"^\[Warning\]The mall answered 489: from now on ([\d.]+) s", stderr, re.M)
        self.assertEqual(paces, ["1.0", "2.0"])
        self.assertEqual(json.load(open(report))["retries"], 2)

    def test_a_store_list_whose_every_request_failed_exits_1(self):
        mall = TodayMall(self.scratch)
        self.addCleanup(mall.close)
        env = mall.env(None)
        # A store host where nothing listens: every store's request fails.
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            env["KESTREL_STORE_HOST"] = "127.0.0.1:%d" % closed.getsockname()[1]
        listing = os.path.join(self.scratch, "down.txt")
        with open(listing, "wb") as f:
            f.write(b"list-a\nlist-b\n")
        out = os.path.join(self.scratch, "out.csv")
        run = cli(["collect", "--rules", rules("todays-mall.json"), "--ca-file",
                   os.path.join(self.scratch, "tls", "ca.pem"), "--delay", "0", "--csv", out, "--stores", listing],
                  env)
        stderr = run.stderr.decode()
        self.assertEqual(run.returncode, 1, stderr)
        self.assertEqual(len([l for l in stderr.splitlines() if l.startswith("[Error]")]), 2, stderr)
        self.assertEqual(csv_rows(out), [])
        # The same list where the store host answers is a run that did its work.
        run, out = self.collect(mall, b"list-a\n", "--delay", "0")
        self.assertEqual(run.returncode, 0, run.stderr.decode())

    def test_without_pace_or_retries_a_489_fails_the_page_as_before(self):
        mall = TodayMall(self.scratch, "--burst-489", "1:1")
        self.addCleanup(mall.close)
        run, out = self.collect(mall, b"list-a\nlist-b\n", "--delay", "0", "--retries", "0")
        stderr = run.stderr.decode()
        self.assertNotIn("from now on", stderr)
        self.assertEqual([r[0] for r in csv_rows(out)], ["https://%s/list-b/" % mall.host])


def search_args(scratch, *extra):
    return ["collect", "--rules", rules("todays-mall-search.json"), "--ca-file", os.path.join(scratch, "tls", "ca.pem"),
            "--delay", "0", "--search-delay", "0", "--retries", "0"] + list(extra)


def searches_of(requests):
    return [r for r in requests if "itemSearch" in r]


def profiles_of(requests):
    return [r for r in requests if r.endswith("/info.html")]


class TodaysLimitsTest(unittest.TestCase):
    """The service's real limits: 999 hits a query, a day's budget, a refusal once the budget is gone."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.scratch = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def mall(self, *args):
        mall = TodayMall(self.scratch, *args)
        self.addCleanup(mall.close)
        return mall

    def test_a_slice_of_950_hits_is_read_to_its_end_and_a_404_store_is_gone(self):
        mall = self.mall()
        report = os.path.join(self.scratch, "r.json")
        out = os.path.join(self.scratch, "out.csv")
        run = cli(search_args(self.scratch, "--report", report, "--csv", out, "2492"), mall.env())
        stderr = run.stderr.decode()
        self.assertEqual(run.returncode, 0, stderr)
        searches = searches_of(mall.requests())
        self.assertEqual(len(searches), 10)
        self.assertIn("start=901", searches[-1])
        self.assertIn("results=99", searches[-1])
        expected = {"https://%s/%s/" % (mall.host, s) for s in today_mall().sellers(2492)
                    if s != today_mall().NOT_FOUND_SELLER}
        self.assertEqual({r[0] for r in csv_rows(out)}, expected)
        account = json.load(open(report))
        self.assertEqual((account["gone"], account["failures"]["total"]), (1, 0), stderr)

    def test_twenty_thousand_clustered_hits_give_every_reachable_seller_once(self):
        mall = self.mall()
        out = os.path.join(self.scratch, "out.csv")
        run = cli(search_args(self.scratch, "--csv", out, "2499"), mall.env())
        stderr = run.stderr.decode()
        self.assertEqual(run.returncode, 0, stderr)
        urls = [r[0] for r in csv_rows(out)]
        self.assertEqual(len(urls), len(set(urls)))
        self.assertEqual(set(urls), {"https://%s/%s/" % (mall.host, s) for s in today_mall().reachable_sellers(2499)})
        caps = [l for l in stderr.splitlines() if "beyond the 999" in l]
        self.assertEqual(caps, [l for l in caps if "1200 hits at the price 1980; 201 of them" in l])
        self.assertEqual(len(caps), 1, stderr)
        searches = searches_of(mall.requests())
        self.assertEqual(len(searches), len(set(searches)))
        # Each seller's profile once; no answer thrown away: at most a page a slice more than the hits need.
        self.assertEqual(len(profiles_of(mall.requests())), len(urls))
        self.assertLess(len(searches), 20000 / 100 * 1.1)

    def test_a_refusal_after_accepted_requests_is_the_daily_limit_and_a_failure(self):
        mall = self.mall("--refuse-after", "3")
        report = os.path.join(self.scratch, "r.json")
        db = os.path.join(self.scratch, "run.db")
        run = cli(search_args(self.scratch, "--db", db, "--report", report, "--csv",
                              os.path.join(self.scratch, "o.csv"), "2494"), mall.env())
        stderr = run.stderr.decode()
        self.assertEqual(run.returncode, 1, stderr)
        errors = [l for l in stderr.splitlines() if l.startswith("[Error]")]
        self.assertEqual(len(errors), 1, stderr)
        self.assertIn("the daily limit may be reached", errors[0])
        self.assertNotIn(SECRET, stderr)
        self.assertEqual(json.load(open(report))["failures"]["total"], 1)
        journal = subprocess.run(["sqlite3", db, "select MESSAGE from RUN_FAILURES"], capture_output=True, text=True)
        self.assertIn("daily limit", journal.stdout)

    def test_a_spent_budget_stops_and_a_resume_goes_on_from_the_cursor(self):
        mall = self.mall()
        db = os.path.join(self.scratch, "run.db")
        out = os.path.join(self.scratch, "out.csv")
        report = os.path.join(self.scratch, "r.json")
        first = cli(search_args(self.scratch, "--search-budget", "30", "--db", db, "--report", report, "--csv", out,
                                "2499"), mall.env())
        stderr = first.stderr.decode()
        self.assertEqual(first.returncode, 1, stderr)
        errors = [l for l in stderr.splitlines() if l.startswith("[Error]")]
        self.assertEqual(len(errors), 1, stderr)
        self.assertIn("budget of 30 requests for today (Japan time) is used; it renews at ", errors[0])
        self.assertEqual(len(searches_of(mall.requests())), 30)
        account = json.load(open(report))
        self.assertEqual((account["search_requests"], account["search_budget_left"]), (30, 0))
        ledger = open(os.path.join(self.scratch, "data", "search-requests.json")).read()
        self.assertNotIn(SECRET, ledger)
        self.assertIn('"requests": 30', ledger)
        # The same day, another run finds the budget spent before any request.
        again = cli(search_args(self.scratch, "--search-budget", "30", "--db", db, "--resume", "--csv", out, "2499"),
                    mall.env())
        self.assertEqual(again.returncode, 1, again.stderr.decode())
        self.assertEqual(len(searches_of(mall.requests())), 30)
        # With more budget (the next day) the walk goes on where it stood.
        before = len(mall.requests())
        resumed = cli(search_args(self.scratch, "--search-budget", "1000", "--db", db, "--resume", "--csv", out,
                                  "2499"), mall.env())
        self.assertEqual(resumed.returncode, 0, resumed.stderr.decode())
        later = mall.requests()[before:]
        self.assertNotIn("price_from=0&", searches_of(later)[0])
        profiles = profiles_of(mall.requests())
        self.assertEqual(len(profiles), len(set(profiles)))
        self.assertEqual({r[0] for r in csv_rows(out)},
                         {"https://%s/%s/" % (mall.host, s) for s in today_mall().reachable_sellers(2499)})

    def test_a_killed_side_by_side_run_resumed_ends_with_the_same_csv(self):
        import signal
        import time
        mall = self.mall()
        args = ["collect", "--rules", rules("todays-mall-search.json"), "--ca-file",
                os.path.join(self.scratch, "tls", "ca.pem"), "--retries", "0", "--delay", "0.01", "--search-delay",
                "0.005"]
        reference = os.path.join(self.scratch, "reference.csv")
        self.assertEqual(cli(args + ["--csv", reference, "2499", "2492"], mall.env()).returncode, 0)
        for n, seconds in enumerate((0.8, 2.5)):
            with self.subTest(killed_after=seconds):
                db, out = (os.path.join(self.scratch, "k%d.%s" % (n, ext)) for ext in ("db", "csv"))
                run = subprocess.Popen([os.path.join(BIN_DIR, "kestrel-cli")] + args + ["--db", db, "--csv", out,
                                       "2499", "2492"], env=mall.env(), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
                time.sleep(seconds)
                run.send_signal(signal.SIGKILL)
                run.wait()
                resumed = cli(args + ["--db", db, "--resume", "--csv", out, "2499", "2492"], mall.env())
                self.assertEqual(resumed.returncode, 0, resumed.stderr.decode())
                with open(out, "rb") as got, open(reference, "rb") as expected:
                    self.assertEqual(got.read(), expected.read())

    def test_bad_pace_or_budget_values_are_usage_errors(self):
        for option, value in (("--search-delay", "-1"), ("--search-delay", "x"), ("--search-delay", "61"),
                              ("--search-budget", "0"), ("--search-budget", "1.5"), ("--search-budget", "-3")):
            with self.subTest(option=option, value=value):
                run = cli(["collect", "--rules", rules("todays-mall-search.json"), option, value, "--csv",
                           os.path.join(self.scratch, "o.csv"), "2494"], dict(os.environ, KESTREL_APP_ID="x"))
                self.assertEqual(run.returncode, 2)
                self.assertIn(option, run.stderr.decode())


class SideBySideTest(unittest.TestCase):
    """With a pace, the service and the store pages are asked side by side, each host at its own pace."""

    def test_each_host_keeps_its_pace_and_the_two_interleave(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", scratch]))
        timed = os.path.join(scratch, "timed.log")
        mall = TodayMall(scratch, "--timed-log", timed)
        self.addCleanup(mall.close)
        out = os.path.join(scratch, "out.csv")
        run = cli(["collect", "--rules", rules("todays-mall-search.json"), "--ca-file",
                   os.path.join(scratch, "tls", "ca.pem"), "--delay", "0.2", "--search-delay", "0.05", "--retries",
                   "0", "--csv", out, "2492"], mall.env())
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        lines = [l.split(" ", 1) for l in open(timed).read().splitlines()]
        search = [float(t) for t, path in lines if "itemSearch" in path]
        pages = [float(t) for t, path in lines if path.endswith("/info.html")]
        for times, pace in ((search, 0.05), (pages, 0.2)):
            gaps = [b - a for a, b in zip(times, times[1:])]
            self.assertGreaterEqual(min(gaps), pace * 0.8, gaps)
        # Store pages are fetched while search pages are still coming.
        self.assertLess(pages[0], search[-1])
        # The rows keep the order in which sellers were first found.
        order = []
        mall_module = today_mall()
        for price, sid in mall_module.HITS[2492]:
            if sid not in order and sid != mall_module.NOT_FOUND_SELLER:
                order.append(sid)
        self.assertEqual([r[0] for r in csv_rows(out)], ["https://%s/%s/" % (mall.host, s) for s in order])


def main():
    global BIN_DIR, SOURCE_DIR
    BIN_DIR, SOURCE_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
