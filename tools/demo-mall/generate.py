#!/usr/bin/python3
"""Writes a synthetic mall: listing pages, store profile pages, a manifest.

    generate.py --out DIR [--seed N] [--stores N] [--sub-categories ID,ID]
                [--mall-host HOST:PORT] [--store-host HOST:PORT]
                [--fault-rate R] [--catalogue FILE]

Layout of DIR:
    mall/category/C/S/stores/index.html, page2.html ...   (mall host)
    mall/category/C/S/N/stores/index.html ...             (narrower listings)
    store/ID.html              /ID/info.html on the store host (EUC-JP)
    manifest.json   what a collection run must end with
    urls.txt        every request of a run over all generated sub-categories
    site.json       hosts and options the pages were written for
    store-fail500.txt, nginx-store-fail500.conf   profile pages answering 500
Everything follows from the options; the same options give the same bytes.
"""
import argparse
import json
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mall_codec  # noqa: E402
import mall_data as D  # noqa: E402
import mall_pages as P  # noqa: E402
from mall_pages import PER_PAGE, html_text  # noqa: E402

FORMAT = 1
FIELDS = [
    ("CompanyName", "会社名（商号）"), ("StoreName", "ストア名"), ("StoreNameKana", "ストア名（カタカナ）"),
    ("StoreIntroduction", "ストア紹介"), ("ZipCode", "郵便番号"), ("Address", "住所"),
    ("PhoneNumber", "電話番号"), ("FaxNumber", "ファックス番号"), ("SalePerson", "販売責任者"),
    ("InquiryWindow", "お問い合わせ窓口"), ("InquiryZipCode", "郵便番号"), ("InquiryAddress", "住所"),
    ("InquiryPhoneNumber", "お問い合わせ電話番号"), ("InquiryFaxNumber", "お問い合わせファックス番号"),
    ("InquiryEmailAddress", "お問い合わせメールアドレス"), ("BusinessDay", "ストア営業日/時間"),
]
FAULT_KINDS = ["http500", "missing_row", "markup_cell", "entity", "storename_gap", "empty_cell"]
HOST_RE = re.compile(r"^[A-Za-z0-9.\-]+(:[0-9]{1,5})?$")
SQL_ROW_RE = re.compile(
    r"values\((-?\d+), '((?:[^']|'')*)', (-?\d+), '((?:[^']|'')*)'\);\s*$")


# ---------------------------------------------------------------- catalogue

def default_catalogue_files():
    db = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "db")
    return [os.path.join(db, "categories-%d.sql" % i) for i in range(1, 5)]


def read_sql_catalogue(path):
    rows = []
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            if not line.strip():
                continue
            m = SQL_ROW_RE.search(line)
            if not m or "insert into CATEGORIES" not in line:
                raise SystemExit("%s: not a catalogue statement: %s" % (path, line.strip()[:80]))
            rows.append((int(m.group(1)), m.group(2).replace("''", "'"),
                         int(m.group(3)), m.group(4).replace("''", "'")))
    return rows


def read_tsv_catalogue(path):
    rows = []
    with open(path, encoding="utf-8-sig") as f:
        header = f.readline().rstrip("\r\n").split("\t")
        if header[:4] != ["CATEGORY_ID", "CATEGORY_NAME", "SUB_CATEGORY_ID", "SUB_CATEGORY_NAME"]:
            raise SystemExit("%s: unexpected header %r" % (path, header))
        for line in f:
            line = line.rstrip("\r\n")
            if line:
                c, cn, s, sn = line.split("\t")[:4]
                rows.append((int(c), cn, int(s), sn))
    return rows


def load_catalogue(path):
    if path is None:
        rows = []
        for p in default_catalogue_files():
            rows += read_sql_catalogue(p)
    elif path.endswith(".sql"):
        rows = read_sql_catalogue(path)
    else:
        rows = read_tsv_catalogue(path)
    if not rows:
        raise SystemExit("empty catalogue")
    return rows


# ---------------------------------------------------------------- helpers

def split_even(items, k):
    size, extra = divmod(len(items), k)
    out, start = [], 0
    for i in range(k):
        end = start + size + (1 if i < extra else 0)
        out.append(items[start:end])
        start = end
    return out


class Listing:
    def __init__(self, first_url, path_dir, names, narrow_id=None):
        self.first_url = first_url
        self.path_dir = path_dir       # folder under mall/ holding its pages
        self.names = names             # category path as the page lists it
        self.narrow_id = narrow_id
        self.slots = []                # store indexes, listing order
        self.pages = []                # per page: the store indexes of its items
        self.pr = {}                   # page number -> store index of a PR box

    def page_url(self, number):
        return self.first_url if number == 1 else "%spage%d.html" % (self.first_url, number)

    def page_file(self, number):
        return os.path.join(self.path_dir, "index.html" if number == 1 else "page%d.html" % number)


class SubCategory:
    def __init__(self, row):
        self.category_id, self.category_name, self.sub_id, self.sub_name = row
        self.listings = []


# ---------------------------------------------------------------- generator

class Generator:
    def __init__(self, args, rows):
        self.args = args
        self.seed = args.seed
        self.mall = args.mall_host
        self.store = args.store_host
        self.out = args.out
        self.all_rows = rows
        self.subs = [SubCategory(r) for r in rows if args.sub_ids is None or r[2] in args.sub_ids]
        self.store_count = 0
        self.ids = []
        self.names = []
        self.kinds = []                # a word for the listing blurb
        self.faults = {}               # store index -> fault kind
        self.stats = {"listing_bytes": 0, "profile_bytes": 0}

    # ------------------------------------------------------------ plan
    def plan(self):
        rng = random.Random("kestrel-demo:%d:plan" % self.seed)
        n = len(self.subs)
        total = max(1, self.args.stores)
        placements = total * (1.25 if n > 1 else 1.0)
        weights = []
        for _ in self.subs:
            w = rng.lognormvariate(0.0, 0.9)
            if n >= 20 and rng.random() < 0.02:
                w = 0.0  # a sub-category with no stores at all
            weights.append(w)
        wsum = sum(weights) or 1.0
        sizes = [0 if w == 0 else max(1, round(placements * w / wsum)) for w in weights]
        showcase = max(range(n), key=lambda i: sizes[i])
        used = []
        for i, sub in enumerate(self.subs):
            d = sizes[i]
            reuse = min(len(used), round(d * 0.2)) if n > 1 else 0
            members = rng.sample(used, reuse) if reuse else []
            for _ in range(d - reuse):
                members.append(self.store_count)
                used.append(self.store_count)
                self.store_count += 1
            rng.shuffle(members)
            self._plan_listings(rng, sub, members, force_narrow=(i == showcase), used=used)
        self._plan_faults(rng)

    def _plan_listings(self, rng, sub, members, force_narrow, used):
        base = "http://%s/category/%d/%d/" % (self.mall, sub.category_id, sub.sub_id)
        main = Listing(base + "stores/", "category/%d/%d/stores" % (sub.category_id, sub.sub_id),
                       [sub.category_name, sub.sub_name])
        sub.listings.append(main)
        d = len(members)
        narrow = d >= 6 and (force_narrow or (d >= 10 and rng.random() < 0.3))
        if narrow:
            main_n = max(1, round(d * 0.55))
            rest = members[main_n:]
            k = min(rng.randint(2, 4), len(rest))
            main.slots = members[:main_n]
            ids = sorted(rng.sample(range(10000, 100000), k))
            names = rng.sample(D.NARROW_NAMES, k)
            for nid, name, chunk in zip(ids, names, split_even(rest, k)):
                lst = Listing("%s%d/stores/" % (base, nid),
                              "category/%d/%d/%d/stores" % (sub.category_id, sub.sub_id, nid),
                              [sub.category_name, sub.sub_name, name], nid)
                again = rng.sample(main.slots, min(len(main.slots), max(1, round(len(chunk) * 0.2))))
                lst.slots = chunk + again
                rng.shuffle(lst.slots)
                sub.listings.append(lst)
        else:
            main.slots = list(members)
        for lst in sub.listings:
            for _ in range(round(len(lst.slots) * 0.06)):
                lst.slots.insert(rng.randrange(len(lst.slots) + 1), rng.choice(lst.slots))
            lst.pages = [lst.slots[i:i + PER_PAGE] for i in range(0, len(lst.slots), PER_PAGE)] or [[]]
            for number in range(1, len(lst.pages) + 1):
                if used and rng.random() < 0.1:
                    lst.pr[number] = rng.choice(used)

    def _plan_faults(self, rng):
        rate = max(0.0, min(1.0, self.args.fault_rate))
        if rate <= 0 or self.store_count == 0:
            return
        count = round(self.store_count * rate)
        if self.store_count >= 5 * len(FAULT_KINDS):
            count = max(count, len(FAULT_KINDS))  # a small mall still shows every kind
        chosen = rng.sample(range(self.store_count), min(count, self.store_count))
        for i, idx in enumerate(chosen):
            self.faults[idx] = FAULT_KINDS[i % len(FAULT_KINDS)]

    # ------------------------------------------------------------ stores
    def _store_rng(self, idx):
        return random.Random(self.seed * 10_000_019 + idx)

    @staticmethod
    def _identity(r):
        if r.random() < 0.03:
            brand = r.choice(D.RARE_BRANDS)
        elif r.random() < 0.3:
            brand = r.choice(D.FAMILIES)
        else:
            brand = r.choice(D.BRANDS)
        suffix = r.choice(D.SUFFIXES[1:] if brand in D.FAMILIES else D.SUFFIXES)
        name = brand[0] + suffix[0]
        kana = brand[1] + suffix[1]
        sep = "-" if suffix[2] and (r.random() < 0.5 or "-" in brand[2]) else ""
        sid = brand[2] + sep + suffix[2]
        kind = r.choice(D.KINDS)
        return name, kana, sid, kind

    def assign_identities(self):
        taken = set()
        for idx in range(self.store_count):
            r = self._store_rng(idx)
            name, _, sid, kind = self._identity(r)
            if sid in taken or len(sid) < 3:
                base, k = sid, 1
                while True:
                    k += 1 + r.randrange(50)
                    sid = "%s%d" % (base, k)
                    if sid not in taken:
                        break
            taken.add(sid)
            self.ids.append(sid)
            self.names.append(name)
            self.kinds.append(kind)

    def store_url(self, idx):
        return "http://%s/%s/" % (self.store, self.ids[idx])

    def profile(self, idx):
        """The rows of a store's profile page and the values a reader takes from them."""
        r = self._store_rng(idx)
        name, kana, sid, kind = self._identity(r)
        sid = self.ids[idx]
        pref, city, zip3, area = r.choice(D.PLACES)
        family = r.choice(D.FAMILIES)
        given = r.choice(D.GIVEN)
        form, where = r.choice(D.LEGAL_FORMS)
        core = r.choice([family[0], family[0], name.split(" ")[0]]) + r.choice(D.COMPANY_TAILS)
        company = form + core if where == "pre" else core + form
        if r.random() < 0.04:
            kana = D.half_width_kana(kana)
        zip_code = "%s-%04d" % (zip3, r.randrange(10000))
        if r.random() < 0.15:
            zip_code = "〒" + zip_code
        if r.random() < 0.5:
            number = "%d-%d-%d" % (r.randint(1, 9), r.randint(1, 30), r.randint(1, 20))
        else:
            number = "%d丁目%d番%d号" % (r.randint(1, 9), r.randint(1, 30), r.randint(1, 20))
        building = r.choice(D.BUILDINGS)
        if building:
            building += r.choice([" %dF" % r.randint(1, 12), " %d号室" % r.randint(101, 905), ""])
        address = pref + city + r.choice(D.TOWNS) + number + ((" " + building) if building else "")
        mid_len = max(1, 6 - len(area))
        mid = str(r.randrange(2 * 10 ** (mid_len - 1), 10 ** mid_len))
        phone = "%s-%s-%04d" % (area, mid, r.randrange(10000))
        fax = "%s-%s-%04d" % (area, mid, r.randrange(10000))
        person = family[0] + r.choice([" ", "　"]) + given
        fill = {"pref": pref, "city": city, "kind": kind, "store": name, "company": company,
                "years": r.randint(3, 120), "family": family[0], "given": given}
        parts = [r.choice(D.INTRO_OPENERS).format(**fill)]
        for s in r.sample(D.INTRO_SENTENCES, r.randint(1, 4)):
            parts.append(s.format(**fill))
        if r.random() < 0.03:
            parts.append(r.choice(D.RARE_SENTENCES))
        intro = ("\n" if r.random() < 0.1 else "").join(parts)
        window = r.choice(D.INQUIRY_WINDOWS).format(**fill)
        if r.random() < 0.8:
            izip, iaddr = zip_code, address
        else:
            p2 = r.choice(D.PLACES)
            izip = "%s-%04d" % (p2[2], r.randrange(10000))
            iaddr = "%s%s%s%d-%d-%d お客様センター" % (p2[0], p2[1], r.choice(D.TOWNS),
                                                r.randint(1, 9), r.randint(1, 30), r.randint(1, 20))
        iphone = phone if r.random() < 0.5 else "0120-%03d-%03d" % (r.randrange(1000), r.randrange(1000))
        ifax = fax if r.random() < 0.7 else "0120-%03d-%03d" % (r.randrange(1000), r.randrange(1000))
        mail = "%s@%s.example.jp" % (r.choice(D.MAIL_LOCALS), sid)
        hours = r.choice(D.BUSINESS_DAYS)
        odd = r.random()
        if odd < 0.02:
            hours = hours.replace("\n", "\r\n")
        elif odd < 0.05:
            hours += "\n"  # the database drops this trailing line break
        table1 = [["会社名（商号）", company], ["ストア名", name], ["ストア名（カタカナ）", kana],
                  ["ストア紹介", intro], ["郵便番号", zip_code], ["住所", address], ["電話番号", phone],
                  ["ファックス番号", fax], ["販売責任者", person]]
        extras = [["代表者", family[0] + " " + r.choice(D.GIVEN)], ["運営責任者", person],
                  ["ストアURL", "http://%s/%s/" % (self.store, sid)]]
        for extra in r.sample(extras, r.randint(0, 2)):
            table1.insert(r.choice([3, 9, len(table1)]), extra)
        table2 = [["お問い合わせ窓口", window], ["郵便番号", izip], ["住所", iaddr],
                  ["お問い合わせ電話番号", iphone], ["お問い合わせファックス番号", ifax],
                  ["お問い合わせメールアドレス", mail], ["ストア営業日/時間", hours]]
        seps = {}  # (table, row index) -> text between the previous row and this one
        joiner = "" if r.random() < 0.6 else "\n"
        fault = self.faults.get(idx)
        if fault == "missing_row":
            label = r.choice(["ファックス番号", "会社名（商号）", "住所", "販売責任者", "ストア紹介"])
            table1 = [row for row in table1 if row[0] != label]
            if r.random() < 0.5:
                drop = r.choice(["お問い合わせメールアドレス", "ストア営業日/時間", "住所"])
                table2 = [row for row in table2 if row[0] != drop]
        elif fault == "markup_cell":
            target = r.choice(["住所", "ストア紹介", "ストア営業日/時間", "会社名（商号）"])
            for row in table1 + table2:
                if row[0] == target:
                    if "\n" in row[1]:
                        row[1] = row[1].replace("\n", "<br>\n", 1)
                    elif " " in row[1]:
                        row[1] = row[1].replace(" ", "<br>", 1)
                    else:
                        row[1] = "<strong>" + row[1] + "</strong>"
                    break
        elif fault == "entity":
            for row in table1:
                if row[0] == "会社名（商号）":
                    row[1] = row[1] + "（" + family[0] + "&amp;" + r.choice(D.FAMILIES)[0] + "）"
                elif row[0] == "ストア名" and r.random() < 0.5:
                    row[1] = row[1] + " &amp; ギフト"
        elif fault == "storename_gap":
            for i, row in enumerate(table1):
                if row[0] == "ストア名":
                    seps[(1, i)] = "\n"
        elif fault == "empty_cell":
            label = r.choice(["ファックス番号", "ストア名（カタカナ）", "郵便番号"])
            for row in table1:
                if row[0] == label:
                    row[1] = ""
                    break
        # The store name row always follows the previous row's "</tr>" directly,
        # as the reader wants, unless the page is faulty on purpose.
        tables = []
        for t, table in enumerate((table1, table2), 1):
            rows = []
            for i, (label, cell) in enumerate(table):
                sep = seps.get((t, i), "" if label == "ストア名" else joiner)
                rows.append((label, cell, sep))
            tables.append(rows)
        values = {}
        for field, label in FIELDS:
            values[field] = ""
            hit = None
            for rows in tables:
                for i, (lab, cell, sep) in enumerate(rows):
                    if lab != label or not cell or "<" in cell:
                        continue
                    if label == "ストア名" and (i == 0 or sep != ""):
                        continue  # no "</tr>" directly before it
                    hit = cell
                    break
                if hit is not None:
                    values[field] = hit
                    break
        return {"id": sid, "name": name, "kind": kind, "tables": tables,
                "values": values, "fault": fault, "rng": r}

    # ------------------------------------------------------------ walk
    def walk(self):
        """The requests of a run and what it stores, sub-category by sub-category."""
        failing = {i for i, k in self.faults.items() if k == "http500"}
        urls = []
        subs_out = []
        for sub in self.subs:
            stored, order, failed, requests = set(), [], [], 0
            listings_out = []
            for lst in sub.listings:
                page_urls = []
                for number in range(1, len(lst.pages) + 1):
                    url = lst.page_url(number)
                    page_urls.append(url)
                    urls.append(url)
                    requests += 1
                    for idx in self.taken_links(lst, number):
                        if idx in stored:
                            continue
                        urls.append(self.store_url(idx) + "info.html")
                        requests += 1
                        if idx in failing:
                            if idx not in failed:
                                failed.append(idx)
                            continue
                        stored.add(idx)
                        order.append(idx)
                listings_out.append({"url": lst.first_url, "pages": page_urls,
                                     "category_names": [html_text(n) for n in lst.names]})
            subs_out.append({
                "category_id": sub.category_id, "category_name": sub.category_name,
                "sub_category_id": sub.sub_id, "sub_category_name": sub.sub_name,
                "listings": listings_out,
                "stores": [self.store_url(i) for i in order],
                "failed": [self.store_url(i) for i in failed],
                "requests": requests,
            })
        return urls, subs_out

    def taken_links(self, lst, number):
        """Store indexes in the order a reader finds their links on the page."""
        out = []
        if number in lst.pr:
            out.append(lst.pr[number])
        for idx in lst.pages[number - 1]:
            out.extend([idx] * self.link_count(idx, lst, number))
        return out

    def link_count(self, idx, lst, number):
        # Most items link the store from its logo and its name.
        return 1 if (idx * 7 + number + (lst.narrow_id or 0)) % 5 == 0 else 2

    # ------------------------------------------------------------ output
    def prepare_out(self):
        # A previous mall is overwritten in place and only its leftovers are
        # deleted afterwards: deleting 100,000 files is slower than writing them.
        out = self.out
        if os.path.exists(out) and os.listdir(out) and not os.path.exists(os.path.join(out, "site.json")):
            raise SystemExit("%s is not empty and holds no generated mall; refusing to write there" % out)
        os.makedirs(os.path.join(out, "mall"), exist_ok=True)
        os.makedirs(os.path.join(out, "store"), exist_ok=True)
        self.written = set()

    def write_file(self, rel, data):
        # An unchanged page is left alone: on some disks rewriting a file costs
        # as much as deleting it.
        path = os.path.join(self.out, rel)
        self.written.add(path)
        try:
            if os.path.getsize(path) == len(data):
                with open(path, "rb") as f:
                    if f.read() == data:
                        return
        except OSError:
            pass
        with open(path, "wb") as f:
            f.write(data)

    def remove_leftovers(self):
        for top in ("mall", "store"):
            for folder, dirs, files in os.walk(os.path.join(self.out, top), topdown=False):
                for name in files:
                    path = os.path.join(folder, name)
                    if path not in self.written:
                        os.remove(path)
                for name in dirs:
                    path = os.path.join(folder, name)
                    if not os.listdir(path):
                        os.rmdir(path)

    def write_listings(self):
        pages = P.ListingPages(self)
        mall_root = os.path.join(self.out, "mall")
        for sub in self.subs:
            for li, lst in enumerate(sub.listings):
                os.makedirs(os.path.join(mall_root, lst.path_dir), exist_ok=True)
                for number in range(1, len(lst.pages) + 1):
                    data = pages.render(sub, li, number).encode("utf-8")
                    self.stats["listing_bytes"] += len(data)
                    self.write_file(os.path.join("mall", lst.page_file(number)), data)
        self.write_file(os.path.join("mall", "index.html"), pages.render_index(self.subs).encode("utf-8"))

    def write_profiles(self):
        pages = P.ProfilePages(self)
        values = {}
        for idx in range(self.store_count):
            prof = self.profile(idx)
            url = self.store_url(idx)
            if prof["fault"] == "http500":
                continue
            data = pages.render(prof)
            self.stats["profile_bytes"] += len(data)
            # One flat folder: /ID/info.html is served from store/ID.html.
            self.write_file(os.path.join("store", prof["id"] + ".html"), data)
            values[url] = [prof["values"][name] for name, _ in FIELDS]
        return values

    def write_meta(self, urls, subs_out, values):
        failing = sorted(self.store_url(i) for i, k in self.faults.items() if k == "http500")
        faults = {self.store_url(i): k for i, k in sorted(self.faults.items())}
        listing_pages = sum(len(l["pages"]) for s in subs_out for l in s["listings"])
        counts = {
            "sub_categories": len(subs_out),
            "listings": sum(len(s["listings"]) for s in subs_out),
            "listing_pages": listing_pages,
            "stores": self.store_count,
            "profile_pages": len(values),
            "failing_stores": len(failing),
            "stored_rows": sum(len(s["stores"]) for s in subs_out),
            "store_requests": len(urls) - listing_pages,
            "requests": len(urls),
            "listing_bytes": self.stats["listing_bytes"],
            "profile_bytes": self.stats["profile_bytes"],
        }
        manifest = {
            "format": FORMAT,
            "seed": self.seed,
            "mall_host": self.mall,
            "store_host": self.store,
            "stores_per_page": PER_PAGE,
            "notes": [
                "stores: per sub-category, the store URLs a run stores, in the order it stores them",
                "failed: store URLs whose profile page answers 500; they are requested at every "
                "occurrence in a sub-category and never stored",
                "values: the sixteen texts a reader takes from each profile page, in field_names order; "
                "the database keeps them without trailing characters U+0000..U+0020",
                "faults: the stores whose page departs from the usual shape, and how",
            ],
            "counts": counts,
            "field_names": [name for name, _ in FIELDS],
            "sub_categories": subs_out,
            "failing_stores": failing,
            "faults": faults,
            "values": values,
        }
        out = self.out
        with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
            json.dump(manifest, f, ensure_ascii=False, indent=0)
            f.write("\n")
        with open(os.path.join(out, "urls.txt"), "w", encoding="utf-8") as f:
            f.write("".join(u + "\n" for u in urls))
        with open(os.path.join(out, "store-fail500.txt"), "w", encoding="utf-8") as f:
            f.write("".join("/%s/info.html\n" % u.rstrip("/").rsplit("/", 1)[1] for u in failing))
        with open(os.path.join(out, "nginx-store-fail500.conf"), "w", encoding="utf-8") as f:
            f.write("".join("location = /%s/info.html { return 500; }\n" % u.rstrip("/").rsplit("/", 1)[1]
                            for u in failing))
        site = {"format": FORMAT, "mall_host": self.mall, "store_host": self.store, "seed": self.seed,
                "stores": self.args.stores, "fault_rate": self.args.fault_rate,
                "sub_categories": [s.sub_id for s in self.subs], "counts": counts}
        with open(os.path.join(out, "site.json"), "w", encoding="utf-8") as f:
            json.dump(site, f, ensure_ascii=False, indent=1)
            f.write("\n")
        return counts


def parse_args(argv):
    p = argparse.ArgumentParser(description="Write a synthetic mall for Kestrel to walk.")
    p.add_argument("--out", required=True, help="output folder (created; a previous mall in it is replaced)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--stores", type=int, default=2000, help="about this many distinct stores in all")
    p.add_argument("--sub-categories", default=None, help="comma-separated sub-category ids (default: all)")
    p.add_argument("--mall-host", default="127.0.0.1:8080")
    p.add_argument("--store-host", default="127.0.0.1:8081")
    p.add_argument("--fault-rate", type=float, default=0.01,
                   help="share of stores whose profile page is faulty (500, missing row, markup, ...)")
    p.add_argument("--catalogue", default=None,
                   help="catalogue: a .sql script like db/categories-1.sql or a TSV with a header "
                        "(default: the repository's db/categories-1.sql..categories-4.sql)")
    p.add_argument("--quiet", action="store_true")
    args = p.parse_args(argv)
    for name in ("mall_host", "store_host"):
        if not HOST_RE.match(getattr(args, name)):
            p.error("--%s must be HOST or HOST:PORT" % name.replace("_", "-"))
    if args.mall_host == args.store_host:
        p.error("the mall host and the store host must differ (a one-segment link on the mall "
                "would read as a store link)")
    if args.stores < 1:
        p.error("--stores must be at least 1")
    args.sub_ids = None
    if args.sub_categories:
        try:
            args.sub_ids = {int(x) for x in args.sub_categories.split(",") if x.strip()}
        except ValueError:
            p.error("--sub-categories takes comma-separated numbers")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    started = time.time()
    rows = load_catalogue(args.catalogue)
    if args.sub_ids is not None:
        unknown = args.sub_ids - {r[2] for r in rows}
        if unknown:
            raise SystemExit("unknown sub-category ids: %s" % ",".join(map(str, sorted(unknown))))
    gen = Generator(args, rows)
    gen.plan()
    gen.assign_identities()
    gen.prepare_out()
    gen.write_listings()
    urls, subs_out = gen.walk()
    values = gen.write_profiles()
    gen.remove_leftovers()
    counts = gen.write_meta(urls, subs_out, values)
    if not args.quiet:
        print("demo mall in %s: %d sub-categories, %d listing pages, %d stores (%d answer 500), "
              "%d requests, %.1f MB, %.1f s" % (
                  args.out, counts["sub_categories"], counts["listing_pages"], counts["stores"],
                  counts["failing_stores"], counts["requests"],
                  (counts["listing_bytes"] + counts["profile_bytes"]) / 1e6, time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
