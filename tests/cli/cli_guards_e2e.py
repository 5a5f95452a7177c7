#!/usr/bin/python3
"""kestrel-cli against what a crash, a hostile file or a mistaken command brings:
outputs that clash with inputs, special files as targets, a CA file that holds
no certificate, a run in which everything failed, a retry killed during its
request, a hostile leftover, long waits, and the export of a kept database
that is read-only, behind a symbolic link, damaged or interrupted.

    cli_guards_e2e.py BIN_DIR SOURCE_DIR [unittest arguments, e.g. a class name]
"""
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_collect_e2e as base  # noqa: E402  the mall, the CLI runner and the CSV checks
import cli_long_runs_e2e as long_runs  # noqa: E402  the demo mall on given ports, the scripted mall

IDS = ["2494", "2495"]
KESTREL_APPLICATION_ID = 0x4B455354


def text(data):
    return data.decode("utf-8", "replace")


def snapshot(folder):
    """Every file under FOLDER with its bytes (FIFOs by kind only)."""
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            out[name] = ("link", os.readlink(path))
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
        else:
            out[name] = "special"
    return out


def request_count(log):
    with open(log) as f:
        return sum(1 for line in f if line.strip())


class SmallMall(long_runs.DemoMall):
    def __init__(self, work, *args, ports=None, generate=True):
        self.request_log = os.path.join(work, "requests.jsonl")
        extra = ["--generate", "--stores 24 --sub-categories 2494,2495 --seed 8 --fault-rate 0"] if generate else []
        super().__init__(os.path.join(work, "mall"), *(extra + list(args) + ["--request-log", self.request_log]),
                         ports=ports)


class RefusedBeforeTheRunTest(unittest.TestCase):
    """Outputs that are inputs, special files, CA files without a certificate: refused, nothing fetched."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        cls.mall = SmallMall(cls.work).__enter__()
        cls.db = os.path.join(cls.work, "kept.db")
        result = base.run_cli(["collect", "--db", cls.db, "--csv", os.path.join(cls.work, "first.csv")] + IDS,
                              cls.mall.env())
        assert result.returncode == 0, text(result.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.mall.__exit__()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=self.work)
        self.kept = os.path.join(self.dir, "run.db")
        shutil.copy(self.db, self.kept)
        self.list = os.path.join(self.dir, "list.txt")
        with open(self.list, "wb") as f:
            f.write(b"store1\r\n")
        self.rules = os.path.join(self.dir, "rules.json")
        with open(self.rules, "wb") as f:
            f.write(base.run_cli(["rules"], self.mall.env()).stdout)
        open(self.mall.request_log, "w").close()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def check_refused(self, args, status, message):
        before = snapshot(self.dir)
        result = base.run_cli(args, self.mall.env(), timeout=60)
        self.assertEqual(result.returncode, status, text(result.stderr))
        self.assertIn(message, text(result.stderr))
        self.assertEqual(base.error_lines(result.stderr), [])
        self.assertEqual(request_count(self.mall.request_log), 0, "nothing fetched")
        self.assertEqual(snapshot(self.dir), before, "nothing changed")

    def test_an_output_that_is_an_input_or_another_output_is_refused(self):
        os.symlink(self.kept, self.path("db-link.csv"))
        os.link(self.list, self.path("list-hard-link.csv"))
        run, out = self.kept, self.path("out.csv")
        cases = [
            (["collect", "--db", run, "--csv", run], "--csv and --db name the same file"),
            (["collect", "--db", run, "--resume", "--csv", run], "--csv and --db"),
            (["collect", "--db", run, "--csv", out, "--report", run], "--report and --db"),
            (["collect", "--db", run, "--xlsx", run], "--xlsx and --db"),
            (["collect", "--db", run, "--csv", run + "-wal"], "--csv and --db"),
            (["collect", "--db", run, "--csv", self.path("db-link.csv")], "--csv and --db"),
            (["collect", "--csv", self.list, "--check-list", self.list], "--csv and --check-list"),
            (["collect", "--csv", self.path("list-hard-link.csv"), "--check-list", self.list],
             "--csv and --check-list"),
            (["collect", "--csv", self.rules, "--rules", self.rules], "--csv and --rules"),
            (["collect", "--csv", out, "--xlsx", out], "--csv and --xlsx"),
            (["collect", "--csv", out, "--report", self.path("./out.csv")], "--csv and --report"),
            # Names that do not exist yet: one when they resolve to the same path.
            (["collect", "--db", self.path("new.db"), "--csv", self.path("sub/../new.db")], "--csv and --db"),
            (["export", "--db", run, "--csv", run], "--csv and --db"),
            (["export", "--db", run, "--csv", self.list, "--check-list", self.list], "--csv and --check-list"),
        ]
        for args, message in cases:
            with self.subTest(args=args[1:]):
                os.makedirs(self.path("sub"), exist_ok=True)
                self.check_refused(args + IDS, 2, message)

    def test_a_target_that_is_not_a_regular_file_is_refused_at_once(self):
        fifo = self.path("out.fifo")
        os.mkfifo(fifo)
        for option in ("--csv", "--xlsx", "--report"):
            for target in (fifo, "/dev/null"):
                with self.subTest(option=option, target=target):
                    others = [] if option != "--report" else ["--csv", self.path("out.csv")]
                    self.check_refused(["collect", option, target] + others + IDS, 1, target)
        self.check_refused(["export", "--db", self.kept, "--csv", fifo] + IDS, 1, fifo)

    def test_a_ca_file_without_a_certificate_is_refused(self):
        garbage = self.path("garbage.pem")
        with open(garbage, "wb") as f:
            f.write(os.urandom(4096))
        key = self.path("key.pem")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key],
                       check=True, capture_output=True, timeout=60)
        fake = self.path("fake.pem")
        with open(fake, "w") as f:
            f.write("-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n")
        for ca_file in (garbage, key, fake, self.kept):
            with self.subTest(ca_file=os.path.basename(ca_file)):
                self.check_refused(["collect", "--ca-file", ca_file, "--csv", self.path("out.csv")] + IDS, 2,
                                   "--ca-file %s holds no certificate" % ca_file)
        # A real certificate, with a key beside it in the same file, is taken.
        cert = self.path("ca.pem")
        subprocess.run(["openssl", "req", "-x509", "-key", key, "-days", "2", "-subj", "/CN=Kestrel Test CA",
                        "-out", cert], check=True, capture_output=True, timeout=60)
        with open(cert, "ab") as out, open(key, "rb") as f:
            out.write(f.read())
        result = base.run_cli(["collect", "--ca-file", cert, "--csv", self.path("out.csv")] + IDS, self.mall.env())
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertGreater(request_count(self.mall.request_log), 0)


class FailedRunsTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrel-e2e-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_a_run_in_which_every_request_failed_exports_and_exits_1(self):
        out = os.path.join(self.work, "out.csv")
        env = dict(os.environ, KESTREL_MALL_HOST="127.0.0.1:9", KESTREL_STORE_HOST="127.0.0.1:9", TMPDIR=self.work)
        result = base.run_cli(["collect", "--csv", out] + IDS, env, timeout=120)
        self.assertEqual(result.returncode, 1, text(result.stderr))
        self.assertRegex(text(result.stderr), r"(?m)^Sub-categories finished: 0 of 2$")
        raw, rows = base.read_csv(out)
        self.assertEqual(rows, [base.HEADER])

    def test_a_retry_stopped_or_killed_during_its_request_keeps_the_failure(self):
        db = os.path.join(self.work, "run.db")
        first = os.path.join(self.work, "first.csv")
        with SmallMall(self.work, "--fault-rate", "0.3", "--fault-seed", "2", "--fault-modes", "500",
                       "--fault-scope", "store") as faulty:
            ports = faulty.ports()
            result = base.run_cli(["collect", "--db", db, "--csv", first] + IDS, faulty.env())
        self.assertEqual(result.returncode, 0, text(result.stderr))
        failed = len(base.error_lines(result.stderr))
        self.assertGreater(failed, 1)

        def failure_count():
            with sqlite3.connect(db) as con:
                return con.execute("select count(*) from RUN_FAILURES").fetchone()[0]

        self.assertEqual(failure_count(), failed)
        # The store host now takes connections and never answers.
        hang = socket.socket()
        hang.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        hang.bind(("127.0.0.1", ports[1]))
        hang.listen(64)
        held = []
        accepting = threading.Thread(target=lambda: [held.append(hang.accept()) for _ in range(2)], daemon=True)
        accepting.start()
        env = dict(os.environ, KESTREL_MALL_HOST="127.0.0.1:%d" % ports[0], KESTREL_STORE_HOST="127.0.0.1:%d" % ports[1])
        try:
            for how in (signal.SIGINT, signal.SIGKILL):
                with self.subTest(signal=how):
                    proc = subprocess.Popen([os.path.join(base.BIN_DIR, "kestrel-cli"), "collect", "--db", db,
                                             "--retry-failed", "--csv", os.path.join(self.work, "stopped.csv")] + IDS,
                                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    time.sleep(1.5)
                    proc.send_signal(how)
                    proc.communicate(timeout=30)
                    self.assertEqual(failure_count(), failed, "no failure record is lost")
        finally:
            hang.close()
            for conn, _ in held:
                conn.close()
        # Healed: a later retry gets every store.
        with SmallMall(self.work, generate=False, ports=ports) as healed:
            out = os.path.join(self.work, "retried.csv")
            result = base.run_cli(["collect", "--db", db, "--retry-failed", "--csv", out] + IDS, healed.env())
            self.assertEqual(result.returncode, 0, text(result.stderr))
            clean = os.path.join(self.work, "clean.csv")
            self.assertEqual(base.run_cli(["collect", "--csv", clean] + IDS, healed.env()).returncode, 0)
        self.assertEqual(failure_count(), 0)
        self.assertEqual(sorted(base.read_csv(out)[1]), sorted(base.read_csv(clean)[1]))

    def test_a_hostile_leftover_is_passed_over_and_left_as_it_is(self):
        hostile = os.path.join(self.work, "kestrel-hostil.sqlite")
        columns = ", ".join("x as %s" % c for c in
                            ["STORE_ID", "SUB_CATEGORY_ID", "STORE_URL", "COMPANY_NAME", "STORE_NAME",
                             "STORE_NAME_KANA", "STORE_INTRODUCTION", "ZIP_CODE", "ADDRESS", "PHONE_NUMBER",
                             "FAX_NUMBER", "SALE_PERSON", "INQUIRY_WINDOW", "INQUIRY_ZIP_CODE", "INQUIRY_ADDRESS",
                             "INQUIRY_PHONE_NUMBER", "INQUIRY_FAX_NUMBER", "INQUIRY_EMAIL_ADDRESS", "BUSINESS_DAY",
                             "URL"])
        con = sqlite3.connect(hostile)
        con.execute("pragma journal_mode=WAL")
        con.execute("pragma application_id=%d" % KESTREL_APPLICATION_ID)
        con.execute("create table CATEGORIES(CATEGORY_ID, CATEGORY_NAME, SUB_CATEGORY_ID, SUB_CATEGORY_NAME)")
        con.execute("create table CHECKLISTS(URL)")
        con.execute("create view STORES as with recursive r(x) as (select 1 union all select x + 1 from r) "
                    "select %s from r" % columns)
        con.commit()
        con.close()
        with open(hostile, "rb") as f:
            before = f.read()
        out = os.path.join(self.work, "out.csv")
        env = dict(os.environ, KESTREL_MALL_HOST="127.0.0.1:9", KESTREL_STORE_HOST="127.0.0.1:9", TMPDIR=self.work)
        proc = subprocess.Popen([os.path.join(base.BIN_DIR, "kestrel-cli"), "collect", "--csv", out] + IDS, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(0.5)
        proc.send_signal(signal.SIGINT)
        _, stderr = proc.communicate(timeout=10)
        self.assertIn(proc.returncode, (1, 130), text(stderr))
        self.assertNotIn(hostile, text(stderr))
        with open(hostile, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(n for n in os.listdir(self.work) if n.startswith("kestrel-")),
                         ["kestrel-hostil.sqlite"], "nothing made beside it")


class ReCollectionTest(unittest.TestCase):
    def test_a_re_collection_stopped_during_a_slow_delete_is_resumed_whole(self):
        work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        try:
            with SmallMall(work) as mall:
                reference = os.path.join(work, "reference.csv")
                self.assertEqual(base.run_cli(["collect", "--csv", reference] + IDS, mall.env()).returncode, 0)
                finished = os.path.join(work, "finished.db")
                result = base.run_cli(["collect", "--db", finished, "--csv", os.path.join(work, "first.csv")] + IDS,
                                      mall.env())
                self.assertEqual(result.returncode, 0, text(result.stderr))
                # Many more stores in the first sub-category, so that deleting them takes a while.
                with sqlite3.connect(finished) as con:
                    con.execute("with recursive n(v) as (select 1 union all select v + 1 from n where v < 200000) "
                                "insert into STORES(SUB_CATEGORY_ID, STORE_URL, URL) "
                                "select 2494, 'http://x/' || v || '/', 'u' || v from n")
                for delay in (0.5, 1.5, 3.0):
                    with self.subTest(delay=delay):
                        db = os.path.join(work, "run-%s.db" % delay)
                        shutil.copy(finished, db)
                        proc = subprocess.Popen([os.path.join(base.BIN_DIR, "kestrel-cli"), "collect", "--db", db,
                                                 "--csv", os.path.join(work, "stopped.csv")] + IDS, env=mall.env(),
                                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                        time.sleep(delay)
                        proc.send_signal(signal.SIGINT)
                        _, stderr = proc.communicate(timeout=120)
                        self.assertIn(proc.returncode, (0, 130), text(stderr))
                        with sqlite3.connect(db) as con:
                            untouched = con.execute("select count(*) from STORES where STORE_URL like 'http://x/%'"
                                                    ).fetchone()[0] == 200000
                        if untouched:
                            continue  # stopped before the run began: the earlier run's data stands as it was
                        # Its stores deleted, the sub-category is collected again, never taken as finished.
                        out = os.path.join(work, "resumed.csv")
                        result = base.run_cli(["collect", "--db", db, "--resume", "--csv", out] + IDS, mall.env())
                        self.assertEqual(result.returncode, 0, text(result.stderr))
                        self.assertTrue(base.read_csv(out)[0] == base.read_csv(reference)[0])
        finally:
            shutil.rmtree(work, ignore_errors=True)


class LongWaitTest(unittest.TestCase):
    def test_a_long_wait_is_told_as_it_starts_and_a_stop_ends_it(self):
        work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        try:
            with long_runs.ScriptedMall(work) as mall:
                url = mall.listed_once()[0]
                mall.script({url: [{"status": 503, "headers": [["Retry-After", "600"]]}]})
                proc = subprocess.Popen([os.path.join(base.BIN_DIR, "kestrel-cli"), "collect", "--retries", "1",
                                         "--csv", os.path.join(work, "out.csv"), "2494"], env=mall.env(),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                line = b""
                deadline = time.monotonic() + 120
                while b"Waiting" not in line and time.monotonic() < deadline:
                    line = proc.stderr.readline()
                    if not line:
                        break
                proc.send_signal(signal.SIGINT)
                proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 130)
                self.assertEqual(text(line).rstrip("\n"),
                                 "Waiting 600 s before trying again (Retry-After of HTTP/1.1 503 Service "
                                 "Unavailable): %sinfo.html" % url)
        finally:
            shutil.rmtree(work, ignore_errors=True)


class KeptExportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrel-e2e-")
        with SmallMall(cls.work) as mall:
            cls.db = os.path.join(cls.work, "kept.db")
            cls.reference = os.path.join(cls.work, "reference.csv")
            result = base.run_cli(["collect", "--db", cls.db, "--csv", cls.reference] + IDS, mall.env())
            assert result.returncode == 0, text(result.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=self.work)
        self.env = dict(os.environ, KESTREL_MALL_HOST="127.0.0.1:9", KESTREL_STORE_HOST="127.0.0.1:9",
                        TMPDIR=self.dir)

    def tearDown(self):
        for folder, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def export_as_user(self, args):
        """kestrel-cli as a user who may not write the database (root may write any file)."""
        def drop():
            if os.geteuid() == 0:
                os.setgid(65534)
                os.setuid(65534)
        program = os.path.join(base.BIN_DIR, "kestrel-cli")
        if os.geteuid() == 0:
            # The build may sit where that user cannot go (root's home): a copy beside the data.
            bin_copy = os.path.join(self.work, "bin")
            if not os.path.isdir(bin_copy):
                os.mkdir(bin_copy)
                shutil.copy(program, bin_copy)
                shutil.copytree(os.path.join(base.BIN_DIR, "db"), os.path.join(bin_copy, "db"))
                for folder, dirs, files in os.walk(bin_copy):
                    os.chmod(folder, 0o755)
                    for name in files:
                        os.chmod(os.path.join(folder, name), 0o755)
            program = os.path.join(bin_copy, "kestrel-cli")
        return subprocess.run([program] + args, env=self.env,
                              capture_output=True, timeout=120, preexec_fn=drop)

    def test_a_read_only_or_linked_database_is_exported_unchanged(self):
        # A folder the user may read but not write, with the file read-only in it.
        folder = os.path.join(self.dir, "ro")
        os.mkdir(folder)
        ro = os.path.join(folder, "ro.db")
        shutil.copy(self.db, ro)
        os.chmod(ro, 0o444)
        link = os.path.join(self.dir, "link.db")
        os.symlink(ro, link)
        out_dir = os.path.join(self.dir, "out")
        os.mkdir(out_dir)
        os.chmod(out_dir, 0o777)
        os.chmod(folder, 0o555)
        os.chmod(self.dir, 0o755)
        os.chmod(self.work, 0o755)
        before = self.read(ro)
        listed = os.path.join(out_dir, "list.txt")
        with open(listed, "wb") as f:
            f.write(b"nobody\r\n")
        os.chmod(listed, 0o644)
        for db in (ro, link):
            for extra in ([], ["--check-list", listed]):
                with self.subTest(db=os.path.basename(db), extra=extra):
                    out = os.path.join(out_dir, os.path.basename(db) + "%d.csv" % len(extra))
                    result = self.export_as_user(["export", "--db", db, "--csv", out] + extra + IDS)
                    self.assertEqual(result.returncode, 0, text(result.stderr))
                    if not extra:
                        self.assertEqual(self.read(out), self.read(self.reference))
                    self.assertEqual(self.read(ro), before)
                    self.assertEqual(os.listdir(folder), ["ro.db"])

    def test_the_formula_guard_is_suggested_and_applied_only_when_asked(self):
        db = os.path.join(self.dir, "formula.db")
        shutil.copy(self.db, db)
        with sqlite3.connect(db) as con:
            con.execute("update STORES set COMPANY_NAME='=cmd|'' /C calc''!A0' where STORE_ID=(select min(STORE_ID) "
                        "from STORES where SUB_CATEGORY_ID=2494)")
        plain, guarded = os.path.join(self.dir, "plain.csv"), os.path.join(self.dir, "guarded.csv")
        result = base.run_cli(["export", "--db", db, "--csv", plain] + IDS, self.env)
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertIn("holds 1 cells that a spreadsheet may run as formulas", text(result.stderr))
        self.assertIn("--csv-formula-guard", text(result.stderr))
        self.assertTrue(b',"=cmd|\' /C calc\'!A0",' in self.read(plain))
        result = base.run_cli(["export", "--db", db, "--csv", guarded, "--csv-formula-guard"] + IDS, self.env)
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertEqual(text(result.stderr), "")
        self.assertTrue(self.read(guarded) == self.read(plain).replace(b',"=cmd|', b',"\'=cmd|'))
        # Without such a cell nothing is said, and the guard changes no byte.
        result = base.run_cli(["export", "--db", self.db, "--csv", plain, "--csv-formula-guard"] + IDS, self.env)
        self.assertEqual((result.returncode, text(result.stderr)), (0, ""))
        self.assertEqual(self.read(plain), self.read(self.reference))

    def test_merged_duplicates_give_one_row_per_store_in_the_csv_and_the_workbook(self):
        db = os.path.join(self.dir, "twice.db")
        shutil.copy(self.db, db)
        with sqlite3.connect(db) as con:
            columns = [row[1] for row in con.execute("pragma table_info(STORES)") if row[1] != "STORE_ID"]
            copied = ",".join("2495" if c == "SUB_CATEGORY_ID" else c for c in columns)
            con.execute("insert into STORES(%s) select %s from STORES where STORE_ID=(select min(STORE_ID) from "
                        "STORES where SUB_CATEGORY_ID=2494)" % (",".join(columns), copied))
            twice, listings, stores = con.execute(
                "select (select STORE_URL from STORES where SUB_CATEGORY_ID=2495 order by STORE_ID desc limit 1), "
                "count(*), count(distinct URL) from STORES").fetchone()
        self.assertLess(stores, listings)
        plain = os.path.join(self.dir, "plain.csv")
        merged, book = os.path.join(self.dir, "merged.csv"), os.path.join(self.dir, "merged.xlsx")
        result = base.run_cli(["export", "--db", db, "--csv", plain] + IDS, self.env)
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertEqual(len(base.read_csv(plain)[1]), listings + 1)
        result = base.run_cli(["export", "--db", db, "--csv", merged, "--xlsx", book, "--merge-duplicates"] + IDS,
                              self.env)
        self.assertEqual(result.returncode, 0, text(result.stderr))
        rows = base.read_csv(merged)[1]
        self.assertEqual(len(rows), stores + 1)
        self.assertEqual(len({row[0] for row in rows[1:]}), stores)
        self.assertEqual([row[17] for row in rows if row[0] == twice], ["レディースファッション／メンズファッション"])
        # The workbook keeps what the CSV turns into "?": the same stores, categories and marks.
        self.assertEqual([(row[0], row[17], row[18]) for row in base.read_xlsx(book)],
                         [(row[0], row[17], row[18]) for row in rows])

    def test_check_list_store_urls_mark_their_stores_and_other_urls_are_named_by_line(self):
        rows = base.read_csv(self.reference)[1][1:]
        first, second = rows[0][0], rows[-1][0]
        host = first.split("/")[2]
        env = dict(self.env, KESTREL_STORE_HOST=host)
        listed = os.path.join(self.dir, "urls.txt")
        with open(listed, "wb") as f:
            f.write(("%s\r\nhttps://other.example/x/\r\n%sinfo.html\r\nftp://%s/y/\r\n"
                     % (first, second.replace("http://", "https://"), host)).encode("cp932"))
        out = os.path.join(self.dir, "marked.csv")
        # A copy: the check list an export is given stays in its database, for the other tests to meet.
        db = os.path.join(self.dir, "marked.db")
        shutil.copy(self.db, db)
        result = base.run_cli(["export", "--db", db, "--csv", out, "--check-list", listed] + IDS, env)
        self.assertEqual(result.returncode, 0, text(result.stderr))
        self.assertIn("line 2: https://other.example/x/ is not a store's address", text(result.stderr))
        self.assertIn("line 4: ftp://%s/y/ is not a store's address" % host, text(result.stderr))
        self.assertNotIn("line 1:", text(result.stderr))
        marked = {row[0] for row in base.read_csv(out)[1][1:] if row[18] == base.CHECK_MARK}
        self.assertEqual(marked, {first, second})

    def test_a_damaged_database_is_called_damaged_in_a_few_words(self):
        cut = os.path.join(self.dir, "cut.db")
        shutil.copy(self.db, cut)
        os.truncate(cut, os.path.getsize(cut) // 2)
        result = base.run_cli(["export", "--db", cut, "--csv", os.path.join(self.dir, "o.csv")] + IDS, self.env)
        self.assertEqual(result.returncode, 2, text(result.stderr))
        self.assertIn("The database %s is damaged" % cut, text(result.stderr))
        self.assertNotIn("not a Kestrel database", text(result.stderr))
        self.assertLessEqual(len(text(result.stderr).splitlines()), 2)

    def test_a_signal_during_an_export_leaves_no_temporary_file(self):
        big = os.path.join(self.dir, "big.db")
        shutil.copy(self.db, big)
        with sqlite3.connect(big) as con:
            con.execute("with recursive n(v) as (select 1 union all select v + 1 from n where v < 300000) "
                        "insert into STORES(SUB_CATEGORY_ID, STORE_URL, COMPANY_NAME, STORE_INTRODUCTION, URL) "
                        "select 2494, 'http://x/' || v || '/', 'c' || v, hex(randomblob(200)), 'u' || v from n")
        out_dir = os.path.join(self.dir, "out")
        os.mkdir(out_dir)
        for how, status in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
            for option in ("--csv", "--xlsx"):
                with self.subTest(signal=how, option=option):
                    target = os.path.join(out_dir, "out.csv" if option == "--csv" else "out.xlsx")
                    proc = subprocess.Popen([os.path.join(base.BIN_DIR, "kestrel-cli"), "export", "--db", big,
                                             option, target] + IDS, env=self.env, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
                    deadline = time.monotonic() + 60
                    while not os.listdir(out_dir) and time.monotonic() < deadline and proc.poll() is None:
                        time.sleep(0.005)
                    proc.send_signal(how)
                    _, stderr = proc.communicate(timeout=60)
                    self.assertEqual(proc.returncode, status, text(stderr))
                    self.assertEqual(os.listdir(out_dir), [])


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    base.BIN_DIR, base.SOURCE_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    base.MALL_TOOLS = os.path.join(base.SOURCE_DIR, "tools", "demo-mall")
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
