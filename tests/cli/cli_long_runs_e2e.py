#!/usr/bin/python3
"""kestrel-cli's long-run options from end to end: a kept database (--db), resume
after SIGKILL, --retry-failed, --retries, --delay, the account and --report, export.

    cli_long_runs_e2e.py BIN_DIR SOURCE_DIR [unittest arguments, e.g. a class name]

The demo mall's server.py serves the clean and the faulty malls (its request log
says what was fetched); tests/support/http_server.py serves a demo mall whose
store pages answer scripted sequences (503 bursts, Retry-After).
"""
import json
import os
import re
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_collect_e2e as base  # noqa: E402  the mall, the CLI runner and the CSV checks

PY = base.PY
SUB_CATEGORIES = (2494, 2495, 2496)
IDS = [str(i) for i in SUB_CATEGORIES]
REPORT_KEYS = ["sub_categories_asked", "sub_categories_finished", "sub_categories_finished_earlier", "stopped",
               "stores_stored", "stores_skipped", "listing_pages_fetched", "store_pages_fetched", "failures",
               "retries", "warnings", "elapsed_seconds", "pages_per_second"]
# The server stamps a request once its thread has read it, late at times (a new
# connection, a busy machine): a gap it logs may be that much short of the real one.
SLACK = 0.05
FAILURE_KEYS = ["total", "http_status", "time_out", "connection", "size", "decoding", "other", "by_status"]


def cli(args, env, timeout=base.RUN_TIMEOUT):
    return base.run_cli(args, env, timeout)


def text(data):
    return data.decode("utf-8", "replace")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_jsonl(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def integrity(db):
    return subprocess.run(["sqlite3", db, "pragma integrity_check"], capture_output=True, text=True,
                          timeout=60).stdout.strip()


def account(stderr):
    """The account's numbers, from the lines at the end of a collect's stderr."""
    s = text(stderr)
    got = {}
    m = re.search(r"^Sub-categories finished: (\d+) of (\d+)(?: \((\d+) finished by an earlier run\))?", s, re.M)
    got["finished"], got["asked"], got["earlier"] = int(m.group(1)), int(m.group(2)), int(m.group(3) or 0)
    m = re.search(r"^Stores stored: (\d+), skipped as already stored: (\d+)$", s, re.M)
    got["stored"], got["skipped"] = int(m.group(1)), int(m.group(2))
    m = re.search(r"^Pages fetched: (\d+) listing, (\d+) store$", s, re.M)
    got["listing"], got["store"] = int(m.group(1)), int(m.group(2))
    m = re.search(r"^Failures: (\d+)(.*)$", s, re.M)
    got["failures"], got["failure_detail"] = int(m.group(1)), m.group(2)
    got["retries"] = int(re.search(r"^Retries: (\d+)$", s, re.M).group(1))
    got["elapsed"] = re.search(r"^Elapsed: [\d.]+ s, [\d.]+ pages/s$", s, re.M) is not None
    return got


def csv_rows(path):
    return base.read_csv(path)[1][1:]


class DemoMall(base.MallServer):
    """server.py, optionally on given ports (a restart keeps the mall's links)."""

    def __init__(self, root, *args, ports=None):
        super().__init__(root, *args)
        if ports:
            self.args += ["--port", str(ports[0]), "--store-port", str(ports[1])]

    def ports(self):
        return int(self.mall_host.split(":")[1]), int(self.store_host.split(":")[1])


# ------------------------------------------------------------------ kept database, resume, lock, export

class KeptDatabaseTest(unittest.TestCase):
    """A clean, slowed mall: runs killed and resumed, two runs on one file, export, the account."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        cls.root = os.path.join(cls.work, "mall")
        cls.request_log = os.path.join(cls.work, "requests.jsonl")
        cls.server = DemoMall(cls.root, "--generate", "--stores 150 --sub-categories 2494,2495,2496 --seed 11 "
                              "--fault-rate 0", "--latency", "10", "--request-log", cls.request_log)
        cls.server.__enter__()
        try:
            cls.manifest = base.load_manifest(cls.root)
            cls.reference = os.path.join(cls.work, "reference.csv")
            result = cli(["collect", "--csv", cls.reference] + IDS, cls.server.env())
            assert result.returncode == 0, text(result.stderr)[-3000:]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.work, ignore_errors=True)

    def requests(self):
        return read_jsonl(self.request_log)

    def start(self, args):
        open(self.request_log, "w").close()
        return subprocess.Popen([os.path.join(base.BIN_DIR, "kestrel-cli")] + args, env=self.server.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wait_for_store_requests(self, proc, count):
        deadline = time.monotonic() + 120
        while proc.poll() is None and time.monotonic() < deadline:
            if sum(r["host"] == "store" for r in self.requests()) >= count:
                return
            time.sleep(0.005)
        self.fail("the run did not reach %d store requests" % count)

    def listing_paths(self, sub_id):
        sub = next(s for s in self.manifest["sub_categories"] if s["sub_category_id"] == sub_id)
        return {urllib.parse.urlsplit(u).path for listing in sub["listings"] for u in listing["pages"] + [listing["url"]]}

    def test_resume_after_sigkill_ends_with_the_uninterrupted_csv(self):
        subs = self.manifest["sub_categories"]
        first = len(subs[0]["stores"])
        total = sum(len(s["stores"]) for s in subs)
        per_page = self.manifest["stores_per_page"]
        self.assertGreater(first, per_page + 3)
        # Stores are kept a listing page at a time: a kill within the first page keeps none of it.
        points = {"after the first listing page": per_page + 3, "mid-way": total // 2,
                  "in the second sub-category": first + 3}
        for name, count in points.items():
            with self.subTest(point=name):
                db = os.path.join(self.work, "killed-%d.db" % count)
                proc = self.start(["collect", "--db", db, "--csv", os.path.join(self.work, "never.csv")] + IDS)
                self.wait_for_store_requests(proc, count)
                proc.kill()
                proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, -signal.SIGKILL)
                self.assertEqual(integrity(db), "ok")
                self.assertFalse(os.path.exists(os.path.join(self.work, "never.csv")))

                out = os.path.join(self.work, "resumed-%d.csv" % count)
                open(self.request_log, "w").close()
                result = cli(["collect", "--db", db, "--resume", "--csv", out] + IDS, self.server.env())
                self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])
                self.assertEqual(base.error_lines(result.stderr), [])
                self.assertEqual(read_bytes(out), read_bytes(self.reference))
                got = account(result.stderr)
                self.assertEqual((got["finished"], got["asked"]), (3, 3))
                if count > first:
                    # The first sub-category was finished: not one of its listing pages again.
                    self.assertGreaterEqual(got["earlier"], 1)
                    fetched = {urllib.parse.urlsplit(r["url"]).path for r in self.requests() if r["host"] == "mall"}
                    self.assertFalse(fetched & self.listing_paths(SUB_CATEGORIES[0]))
                self.assertGreater(got["skipped"], 0, "stores kept before the kill are not fetched again")
                self.assertEqual(got["store"], got["stored"], "a store page fetched for each store stored")
                self.assertLess(got["stored"], len(csv_rows(out)))
                self.assertEqual(integrity(db), "ok")

    def test_a_run_stopped_by_ctrl_c_says_so_and_resumes_to_the_uninterrupted_csv(self):
        db = os.path.join(self.work, "stopped.db")
        report = os.path.join(self.work, "stopped.json")
        partial = os.path.join(self.work, "partial.csv")
        proc = self.start(["collect", "--db", db, "--report", report, "--csv", partial] + IDS)
        self.wait_for_store_requests(proc, 10)
        proc.send_signal(signal.SIGINT)
        _, stderr = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, text(stderr))
        self.assertRegex(text(stderr), r"(?m)^Sub-categories finished: \d of 3, stopped$")
        with open(report, encoding="utf-8") as f:
            self.assertTrue(json.load(f)["stopped"])
        self.assertEqual(integrity(db), "ok")
        out = os.path.join(self.work, "after-stop.csv")
        result = cli(["collect", "--db", db, "--resume", "--csv", out] + IDS, self.server.env())
        self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])
        self.assertEqual(read_bytes(out), read_bytes(self.reference))
        self.assertNotIn(", stopped", text(result.stderr))

    def test_a_second_run_on_the_same_file_fails_at_once_and_the_first_goes_on(self):
        db = os.path.join(self.work, "shared.db")
        out = os.path.join(self.work, "first.csv")
        # A pace keeps the first run going while the two others start, on a loaded machine too.
        proc = self.start(["collect", "--db", db, "--csv", out, "--delay", "0.05"] + IDS)
        try:
            self.wait_for_store_requests(proc, 5)
            second_out = os.path.join(self.work, "second.csv")
            for command in ("collect", "export"):
                second = cli([command, "--db", db, "--csv", second_out, "2494"], self.server.env(), timeout=30)
                self.assertEqual(second.returncode, 2, text(second.stderr))
                self.assertIn(("The database %s is in use by another Kestrel run" % db).encode(), second.stderr)
                self.assertEqual(base.error_lines(second.stderr), [])
                self.assertFalse(os.path.exists(second_out))
                self.assertIsNone(proc.poll(), "the first run goes on")
        finally:
            _, stderr = proc.communicate(timeout=base.RUN_TIMEOUT)
        self.assertEqual(proc.returncode, 0, text(stderr)[-3000:])
        self.assertEqual(read_bytes(out), read_bytes(self.reference))
        self.assertEqual(integrity(db), "ok")

    def test_account_report_and_export_of_a_kept_run(self):
        db = os.path.join(self.work, "kept.db")
        report = os.path.join(self.work, "report.json")
        out = os.path.join(self.work, "kept.csv")
        open(self.request_log, "w").close()
        # stderr is a pipe here, not a terminal: the account is written all the same.
        result = cli(["collect", "--db", db, "--report", report, "--csv", out] + IDS, self.server.env())
        self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])
        self.assertEqual(read_bytes(out), read_bytes(self.reference))
        served = self.requests()
        listing = sum(r["host"] == "mall" for r in served)
        store = sum(r["host"] == "store" for r in served)
        rows = len(csv_rows(out))
        # Every link of a store already stored in its sub-category counts as skipped.
        listing_reader = base.Listing(self.manifest["mall_host"], self.manifest["store_host"])
        links = 0
        for sub in self.manifest["sub_categories"]:
            for page in (u for listing in sub["listings"] for u in listing["pages"]):
                rel = urllib.parse.urlsplit(page).path.lstrip("/")
                with open(os.path.join(self.root, "mall", rel + ("index.html" if rel.endswith("/") else "")),
                          "rb") as f:
                    links += len(listing_reader.read(f.read())[0])
        skipped = links - rows
        self.assertGreater(skipped, 0)
        got = account(result.stderr)
        self.assertEqual(got, {"finished": 3, "asked": 3, "earlier": 0, "stored": rows, "skipped": skipped,
                               "listing": listing, "store": store, "failures": 0, "failure_detail": "",
                               "retries": 0, "elapsed": True})
        with open(report, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual(list(doc), REPORT_KEYS)
        self.assertEqual(list(doc["failures"]), FAILURE_KEYS)
        self.assertEqual((doc["sub_categories_asked"], doc["sub_categories_finished"],
                          doc["sub_categories_finished_earlier"], doc["stopped"]), (3, 3, 0, False))
        self.assertEqual((doc["stores_stored"], doc["stores_skipped"], doc["listing_pages_fetched"],
                          doc["store_pages_fetched"], doc["retries"]), (rows, skipped, listing, store, 0))
        self.assertEqual(doc["failures"]["total"], 0)
        self.assertGreaterEqual(doc["elapsed_seconds"], 0)

        # export reproduces the run's CSV, and the check-list marks, without a request.
        open(self.request_log, "w").close()
        exported = os.path.join(self.work, "exported.csv")
        result = cli(["export", "--db", db, "--csv", exported] + IDS, self.server.env())
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertEqual(read_bytes(exported), read_bytes(self.reference))
        store_host = self.manifest["store_host"]
        listed = sorted({base.store_id(u, store_host) for s in self.manifest["sub_categories"] for u in s["stores"][::4]})
        check_list = os.path.join(self.work, "list.txt")
        with open(check_list, "wb") as f:
            f.write("".join(i + "\r\n" for i in listed).encode("cp932"))
        checked = os.path.join(self.work, "checked.csv")
        collected = os.path.join(self.work, "collected-checked.csv")
        result = cli(["export", "--db", db, "--csv", checked, "--check-list", check_list, "2496", "2494"],
                     self.server.env())
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertEqual(self.requests(), [], "export fetches nothing")
        result = cli(["collect", "--csv", collected, "--check-list", check_list, "2494", "2496"], self.server.env())
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertEqual(read_bytes(checked), read_bytes(collected))
        self.assertTrue(any(row[18] == base.CHECK_MARK for row in csv_rows(checked)))
        # export never makes a database.
        missing = os.path.join(self.work, "missing.db")
        result = cli(["export", "--db", missing, "--csv", exported] + IDS, self.server.env())
        self.assertEqual(result.returncode, 2)
        self.assertFalse(os.path.exists(missing))


# ------------------------------------------------------------------ retry-failed

class RetryFailedTest(unittest.TestCase):
    """A run whose server fails some store pages, then --retry-failed against the same mall healed."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        self.root = os.path.join(self.work, "mall")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_retry_failed_fetches_only_the_failed_store_pages_and_stores_them(self):
        db = os.path.join(self.work, "run.db")
        log = os.path.join(self.work, "requests.jsonl")
        first_csv = os.path.join(self.work, "first.csv")
        with DemoMall(self.root, "--generate", "--stores 120 --sub-categories 2494,2495,2496 --seed 4 --fault-rate 0",
                      "--fault-rate", "0.08", "--fault-seed", "3", "--fault-modes", "500",
                      "--fault-scope", "store") as faulty:
            ports = faulty.ports()
            result = cli(["collect", "--db", db, "--csv", first_csv] + IDS, faulty.env())
        self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])
        failed = [m.group(2) for m in map(base.ERROR_LINE.match, base.error_lines(result.stderr))]
        self.assertTrue(failed, "the fault seed fails some store pages")
        first = account(result.stderr)
        self.assertEqual((first["failures"], first["failure_detail"]),
                         (len(failed), " (HTTP status %d [500: %d])" % (len(failed), len(failed))))

        with DemoMall(self.root, "--request-log", log, ports=ports) as healed:
            out = os.path.join(self.work, "retried.csv")
            result = cli(["collect", "--db", db, "--retry-failed", "--report", os.path.join(self.work, "r.json"),
                          "--csv", out] + IDS, healed.env())
            self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])
            self.assertEqual(base.error_lines(result.stderr), [])
            served = [r["url"] for r in read_jsonl(log)]
            # A store that failed wherever it was listed is fetched again once per sub-category.
            self.assertEqual(set(served), {u + "info.html" for u in failed})
            self.assertLessEqual(len(served), len(failed))
            got = account(result.stderr)
            self.assertEqual((got["stored"], got["store"], got["listing"], got["failures"]),
                             (len(served), len(served), 0, 0))
            # Nothing left to retry: a second --retry-failed fetches nothing.
            open(log, "w").close()
            again = cli(["collect", "--db", db, "--retry-failed", "--csv", out] + IDS, healed.env())
            self.assertEqual(again.returncode, 0, text(again.stderr))
            self.assertEqual(read_jsonl(log), [])
            clean = os.path.join(self.work, "clean.csv")
            result = cli(["collect", "--csv", clean] + IDS, healed.env())
            self.assertEqual(result.returncode, 0)
        # Every store is there now; the retried ones come after those of the first run.
        self.assertEqual(sorted(csv_rows(out)), sorted(csv_rows(clean)))
        self.assertEqual(len(csv_rows(out)), len(csv_rows(first_csv)) + len(served))


# ------------------------------------------------------------------ retries and pace against scripted answers

class ScriptedMall:
    """A demo mall served by http_server.py: listings from files, store pages from a routes file
    whose answers the test scripts (sequences of 503, Retry-After...)."""

    def __init__(self, work, stores=40, sub_categories="2494"):
        self.work = work
        self.root = os.path.join(work, "mall")
        self.routes = os.path.join(work, "routes.json")
        self.log = os.path.join(work, "requests.jsonl")
        self.options = ["--stores", str(stores), "--sub-categories", sub_categories, "--seed", "6",
                        "--fault-rate", "0"]

    def __enter__(self):
        with open(self.routes, "w") as f:
            f.write("{}")
        self.procs = [self.serve(0), self.serve(0)]
        self.mall_host, self.store_host = ("127.0.0.1:%d" % p.port for p in self.procs)
        subprocess.run([PY, os.path.join(base.MALL_TOOLS, "generate.py"), "--out", self.root, "--quiet",
                        "--mall-host", self.mall_host, "--store-host", self.store_host] + self.options,
                       check=True, timeout=120)
        self.manifest = base.load_manifest(self.root)
        self.script({})
        return self

    def serve(self, port):
        proc = subprocess.Popen([PY, os.path.join(base.SOURCE_DIR, "tests", "support", "http_server.py"),
                                 "--port", str(port), "--routes", self.routes, "--log", self.log],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        line = proc.stdout.readline() if ready else ""
        if not line.strip().isdigit():
            self.stop(proc)
            raise RuntimeError("http_server.py did not start")
        proc.port = int(line)
        return proc

    @staticmethod
    def stop(proc):
        proc.terminate()
        proc.wait(timeout=15)
        proc.stdout.close()

    def __exit__(self, *exc):
        for proc in self.procs:
            self.stop(proc)

    def store_urls(self):
        return [u for s in self.manifest["sub_categories"] for u in s["stores"]]

    def listed_once(self):
        """The stores linked exactly once in the listings (a failed store is fetched again
        where it is listed again)."""
        listing = base.Listing(self.mall_host, self.store_host)
        seen = []
        for folder, _, files in os.walk(os.path.join(self.root, "mall")):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    seen += listing.read(f.read())[0]
        return [u for u in self.store_urls() if seen.count(u) == 1]

    def script(self, answers):
        """Every page served from its file; ANSWERS maps a store URL to the answers its page gives
        first (then the page itself, for good)."""
        routes = {}
        mall_dir = os.path.join(self.root, "mall")
        for folder, _, files in os.walk(mall_dir):
            for name in files:
                path = "/" + os.path.relpath(os.path.join(folder, name), mall_dir)
                answer = {"body_file": os.path.join(folder, name),
                          "headers": [["Content-Type", "text/html; charset=UTF-8"]]}
                routes[path[:-len("index.html")] if name == "index.html" else path] = answer
        for url in self.store_urls():
            sid = base.store_id(url, self.store_host)
            page = {"body_file": os.path.join(self.root, "store", sid + ".html"),
                    "headers": [["Content-Type", "text/html; charset=EUC-JP"]]}
            routes["/%s/info.html" % sid] = {"sequence": answers.get(url, []) + [page]}
        with open(self.routes + ".new", "w") as f:
            json.dump(routes, f)
        os.replace(self.routes + ".new", self.routes)
        # The server counts a sequence's answers for as long as it runs: a fresh one on the same port.
        if hasattr(self, "procs"):
            self.stop(self.procs[1])
            self.procs[1] = self.serve(int(self.store_host.split(":")[1]))
        open(self.log, "w").close()

    def requests(self):
        """(time, URL) of every request to either host, in time order."""
        out = []
        for r in read_jsonl(self.log):
            target = r["request_line"].split()[1]
            out.append((r["time"], target))
        return sorted(out)

    def env(self):
        return dict(os.environ, KESTREL_MALL_HOST=self.mall_host, KESTREL_STORE_HOST=self.store_host)


class RetriesAndPaceTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        self.mall = ScriptedMall(self.work).__enter__()
        self.reference = os.path.join(self.work, "reference.csv")
        result = cli(["collect", "--csv", self.reference, "2494"], self.mall.env())
        self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])

    def tearDown(self):
        self.mall.__exit__()
        shutil.rmtree(self.work, ignore_errors=True)

    def times_of(self, url):
        path = urllib.parse.urlsplit(url).path + "info.html"
        return [t for t, target in self.mall.requests() if target == path]

    def test_a_503_burst_then_success_is_stored_after_retries(self):
        urls = self.mall.listed_once()
        self.assertGreaterEqual(len(urls), 6)
        burst, lost, later = urls[1], urls[3], urls[5]
        self.mall.script({burst: [{"status": 503}] * 2, lost: [{"status": 503}] * 4,
                          later: [{"status": 429, "headers": [["Retry-After", "1"]]}]})
        out = os.path.join(self.work, "out.csv")
        report = os.path.join(self.work, "report.json")
        result = cli(["collect", "--retries", "2", "--retry-wait", "0.2", "--report", report, "--csv", out, "2494"],
                     self.mall.env())
        self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])
        # The one page that still fails after its last try: one [Error] line, the last answer's message.
        self.assertEqual(base.error_lines(result.stderr),
                         ["[Error]HTTP/1.1 503 Service Unavailable(%s)" % lost])
        self.assertEqual([r for r in csv_rows(self.reference) if r[0] != lost], csv_rows(out))
        self.assertEqual(len(self.times_of(burst)), 3)
        self.assertEqual(len(self.times_of(lost)), 3)
        self.assertEqual(len(self.times_of(later)), 2)
        # The waits: 0.2 s, then doubled; Retry-After's second over --retry-wait.
        gaps = [b - a for a, b in zip(self.times_of(burst), self.times_of(burst)[1:])]
        self.assertGreaterEqual(gaps[0], 0.2 - SLACK)
        self.assertGreaterEqual(gaps[1], 0.4 - SLACK)
        later_times = self.times_of(later)
        self.assertGreaterEqual(later_times[1] - later_times[0], 1.0 - SLACK)
        got = account(result.stderr)
        self.assertEqual((got["retries"], got["failures"], got["failure_detail"]),
                         (2 + 2 + 1, 1, " (HTTP status 1 [503: 1])"))
        self.assertEqual(got["store"], len(csv_rows(out)), "pages fetched: those that arrived")
        with open(report, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual((doc["retries"], doc["failures"]["total"], doc["failures"]["http_status"],
                          doc["failures"]["by_status"]), (5, 1, 1, {"503": 1}))

    def test_without_retries_a_503_fails_once_as_before(self):
        urls = self.mall.listed_once()
        self.mall.script({urls[2]: [{"status": 503}]})
        out = os.path.join(self.work, "out.csv")
        result = cli(["collect", "--csv", out, "2494"], self.mall.env())
        self.assertEqual(result.returncode, 0)
        self.assertEqual(len(base.error_lines(result.stderr)), 1)
        self.assertEqual(len(self.times_of(urls[2])), 1)
        self.assertEqual(account(result.stderr)["retries"], 0)

    def test_delay_spaces_the_starts_of_requests_across_both_hosts(self):
        out = os.path.join(self.work, "out.csv")
        self.mall.script({})
        result = cli(["collect", "--delay", "0.15", "--csv", out, "2494"], self.mall.env())
        self.assertEqual(result.returncode, 0, text(result.stderr)[-3000:])
        self.assertEqual(read_bytes(out), read_bytes(self.reference))
        times = [t for t, _ in self.mall.requests()]
        self.assertGreater(len(times), 10)
        # A lower bound only (without the pace the gaps are about a millisecond).
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertGreaterEqual(min(gaps), 0.15 - SLACK, gaps)
        self.assertGreaterEqual(times[-1] - times[0], 0.15 * len(gaps) - SLACK)


# ------------------------------------------------------------------ bad command lines

class LongRunArgumentsTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        self.out = os.path.join(self.work, "out.csv")
        self.env = dict(os.environ, KESTREL_MALL_HOST="127.0.0.1:9", KESTREL_STORE_HOST="127.0.0.1:9")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_bad_options_are_usage_errors(self):
        out, db = self.out, os.path.join(self.work, "k.db")
        cases = [["--resume"], ["--retry-failed"], ["--db", db, "--resume", "--retry-failed"],
                 ["--delay", "-1"], ["--delay", "abc"], ["--delay", "1s"], ["--delay", "nan"], ["--delay", "inf"],
                 ["--delay"],
                 ["--retries", "-1"], ["--retries", "two"], ["--retries", "1.5"], ["--retries"],
                 ["--retry-wait", "-0.5"], ["--retry-wait", "x"], ["--retry-wait"], ["--report"],
                 ["--read-timeout", "0"], ["--read-timeout", "-1"], ["--read-timeout", "x"],
                 ["--read-timeout", "1e999"], ["--read-timeout"]]
        for extra in cases:
            with self.subTest(extra=extra):
                result = cli(["collect", "--csv", out, "2494"] + extra, self.env, timeout=60)
                self.assertEqual(result.returncode, 2, text(result.stderr))
                self.assertIn(b"usage:", result.stderr)
                if extra[0] == "--read-timeout" and len(extra) == 2:
                    self.assertIn(b'--read-timeout needs a number of seconds greater than 0, not "%s".'
                                  % extra[1].encode(), result.stderr)
                self.assertEqual(base.error_lines(result.stderr), [])
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(db))

    def test_a_mistaken_command_makes_no_kept_database(self):
        db = os.path.join(self.work, "new.db")
        cases = [(["--csv", self.out, "99999999"], 2),
                 (["--csv", os.path.join(self.work, "no-such-folder", "out.csv"), "2494"], 1),
                 (["--csv", self.out, "--check-list", os.path.join(self.work, "no-such-list.txt"), "2494"], 1)]
        for args, status in cases:
            with self.subTest(args=args):
                result = cli(["collect", "--db", db] + args, self.env, timeout=60)
                self.assertEqual(result.returncode, status, text(result.stderr))
                self.assertEqual(base.error_lines(result.stderr), [])
                self.assertEqual(os.listdir(self.work), [])

    def test_a_file_that_is_not_a_kestrel_database_is_left_as_it_is(self):
        plain = os.path.join(self.work, "notes.db")
        with open(plain, "wb") as f:
            f.write(b"not a database at all\n" * 200)
        other = os.path.join(self.work, "other.sqlite")
        with sqlite3.connect(other) as con:
            con.execute("create table t(x)")
            con.execute("insert into t values (1)")
        con.close()
        for path in (plain, other):
            for command in (["collect", "--db", path, "--csv", self.out, "2494"],
                            ["collect", "--db", path, "--resume", "--csv", self.out, "2494"],
                            ["export", "--db", path, "--csv", self.out, "2494"]):
                with self.subTest(path=path, command=command[0:3]):
                    before = read_bytes(path)
                    stamp = os.stat(path).st_mtime_ns
                    result = cli(command, self.env, timeout=60)
                    self.assertEqual(result.returncode, 2, text(result.stderr))
                    self.assertIn(path.encode(), result.stderr)
                    self.assertEqual(base.error_lines(result.stderr), [])
                    self.assertEqual(read_bytes(path), before)
                    self.assertEqual(os.stat(path).st_mtime_ns, stamp)
                    self.assertFalse(os.path.exists(self.out))
                    self.assertEqual(sorted(os.listdir(self.work)), ["notes.db", "other.sqlite"])


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    base.BIN_DIR, base.SOURCE_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    base.MALL_TOOLS = os.path.join(base.SOURCE_DIR, "tools", "demo-mall")
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
