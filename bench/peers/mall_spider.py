#!/usr/bin/python3
"""The peer a user would pick instead of Kestrel: a Scrapy spider that walks the
mall's store listings the way Kestrel does and writes the same CSV.

    mall_spider.py --mall-host H:P --store-host H:P2 --catalogue TSV --csv OUT
                   [--concurrency N | --scrapy-default-concurrency] ID...

Per sub-category: the first listing page, its next pages, the narrower
listings named on the first page (each with its next pages), and the
info.html page of every store found there, each store once per sub-category;
the same patterns as Kestrel. Rows come out per sub-category in catalogue
order, stores in the order of their first appearance in the walk (listing,
page, position), which is Kestrel's storing order whatever the concurrency.
The CSV: code page 932 (characters it lacks as "?"), CR LF, Kestrel's quoting.

Settings match Kestrel's manners: robots.txt, cookies, retries, redirects,
AutoThrottle off, no download delay. --concurrency 1 is Kestrel's politeness
(one request at a time); --scrapy-default-concurrency leaves Scrapy's defaults.
TSV: the output of `kestrel-cli categories` (category id, name, sub-category
id, name).
"""
import argparse
import codecs
import re
import sys

import scrapy
from scrapy.crawler import CrawlerProcess

END_MARKER = "<!-- /gd2ColumnB2 -->"
NARROW_START = "<dt><span>カテゴリで絞る</span></dt>"
NEXT_RE = re.compile(r'<li class="elNext"><a href="([^"]+)" rel="next"><span>次へ</span></a></li>')
FIELD_RES = [re.compile(p) for p in (
    "<tr><th>会社名（商号）</th><td>([^<]+)</td>",
    "</tr><tr><th>ストア名</th><td>([^<]+)</td></tr>",
    "<tr><th>ストア名（カタカナ）</th><td>([^<]+)</td></tr>",
    "<tr><th>ストア紹介</th><td>([^<]+)</td></tr>",
    "<tr><th>郵便番号</th><td>([^<]+)</td></tr>",
    "<tr><th>住所</th><td>([^<]+)</td></tr>",
    "<tr><th>電話番号</th><td>([^<]+)</td></tr>",
    "<tr><th>ファックス番号</th><td>([^<]+)</td></tr>",
    "<tr><th>販売責任者</th><td>([^<]+)</td></tr>",
    "<tr><th>お問い合わせ窓口</th><td>([^<]+)</td></tr>",
    "<tr><th>郵便番号</th><td>([^<]+)</td></tr>",
    "<tr><th>住所</th><td>([^<]+)</td></tr>",
    "<tr><th>お問い合わせ電話番号</th><td>([^<]+)</td></tr>",
    "<tr><th>お問い合わせファックス番号</th><td>([^<]+)</td></tr>",
    "<tr><th>お問い合わせメールアドレス</th><td>([^<]+)</td></tr>",
    "<tr><th>ストア営業日/時間</th><td>([^<]+)</td></tr>",
)]
HEADER = ["ストアURL", "会社名", "ストア名", "ストア名（カタカナ）", "ストア紹介", "郵便番号", "住所", "電話番号",
          "ファックス番号", "販売責任者", "お問い合わせ窓口", "お問い合わせ郵便番号", "お問い合わせ住所",
          "お問い合わせ電話番号", "お問い合わせファックス番号", "お問い合わせメールアドレス", "ストア営業日/時間",
          "カテゴリー名", "チェックリスト"]
TRAILING = "".join(chr(c) for c in range(0x21))
NEEDS_QUOTES = re.compile('[\x01-\x20",]')
# Windows writes "?" for these although code page 932 tables elsewhere map them.
WINDOWS_QUESTION = "\u2014\u2016\u203e\u2212\u301c"

# ------------------------------------------------------------------ EUC-JP as code page 51932 reads it
# Python's euc_jp codec does the bulk; the pairs it refuses (NEC row 13, the
# NEC-selected IBM kanji) go through Shift_JIS and cp932, as 51932 does, and
# the few pairs it reads otherwise are mapped to 51932's characters.
EUC_FIXES = (("\u301c", "\uff5e"), ("\u2212", "\uff0d"), ("\u2016", "\u2225"), ("\u00a2", "\uffe0"),
             ("\u00a3", "\uffe1"), ("\u00ac", "\uffe2"), ("\u2014", "\u2015"))


def _cp51932_errors(error):
    data, start = error.object, error.start
    if start + 1 < len(data) and 0xA1 <= data[start] <= 0xFE and 0xA1 <= data[start + 1] <= 0xFE:
        j1, j2 = data[start] - 0x80, data[start + 1] - 0x80
        s1 = ((j1 + 1) >> 1) + (0x70 if j1 <= 0x5E else 0xB0)
        s2 = j2 + 0x1F + (1 if j2 >= 0x60 else 0) if j1 & 1 else j2 + 0x7E
        return bytes((s1, s2)).decode("cp932", "replace"), start + 2
    return "\ufffd", start + 1


codecs.register_error("mall-cp51932", _cp51932_errors)


def decode_profile(body):
    text = body.decode("euc_jp", "mall-cp51932")
    for python, windows in EUC_FIXES:  # str.replace: far faster than str.translate on such text
        if python in text:
            text = text.replace(python, windows)
    return text


# ------------------------------------------------------------------ the CSV

def _ibm_forms():
    # Windows writes the NEC-selected IBM kanji (and small roman numerals) with
    # their IBM codes FA40..FC4B; Python's cp932 picks the NEC rows ED/EE.
    forms = {}
    for lead in (0xFA, 0xFB, 0xFC):
        for trail in range(0x40, 0xFD):
            code = bytes((lead, trail))
            try:
                c = code.decode("cp932")
            except UnicodeDecodeError:
                continue
            if c.encode("cp932")[:1] in (b"\xed", b"\xee"):
                forms.setdefault(c, code)
    return forms


IBM_FORMS = _ibm_forms()
IBM_RE = re.compile("([%s])" % "".join(IBM_FORMS))


def encode_cp932(text):
    for c in WINDOWS_QUESTION:
        if c in text:
            text = text.replace(c, "?")
    if not IBM_RE.search(text):
        return text.encode("cp932", "replace")
    parts = IBM_RE.split(text)  # odd items are the IBM characters
    return b"".join(IBM_FORMS[p] if i % 2 else p.encode("cp932", "replace") for i, p in enumerate(parts))


def csv_line(fields):
    out = []
    for f in fields:
        out.append('"' + f.replace('"', '""') + '"' if NEEDS_QUOTES.search(f) else f)
    return encode_cp932(",".join(out)) + b"\r\n"


class SubCategory:
    def __init__(self, category_id, sub_id, name):
        self.category_id, self.sub_id, self.name = category_id, sub_id, name
        self.first_seen = {}  # store URL -> (listing, page, position) of its first appearance
        self.values = {}      # store URL -> sixteen texts


class MallSpider(scrapy.Spider):
    name = "mall"

    def __init__(self, mall_host, store_host, subs, csv_path, **kwargs):
        super().__init__(**kwargs)
        self.mall_host, self.subs, self.csv_path = mall_host, subs, csv_path
        self.store_re = re.compile(r'<a href="(http://%s/[^/]+/)"' % re.escape(store_host))
        self.narrow_re = re.compile(r'<a href="(http://%s/category/\d+/\d+/\d+/stores/)' % re.escape(mall_host),
                                    re.ASCII)

    def start_requests(self):
        for sub in self.subs:
            url = "http://%s/category/%d/%d/stores/" % (self.mall_host, sub.category_id, sub.sub_id)
            yield scrapy.Request(url, self.parse_listing, dont_filter=True,
                                 cb_kwargs={"sub": sub, "listing": 0, "page": 0})

    def parse_listing(self, response, sub, listing, page):
        text = response.body.decode("utf-8", "replace")
        end = text.find(END_MARKER)
        if end > 0:
            text = text[:end]
        if listing == 0 and page == 0:
            section = ""
            i = text.find(NARROW_START)
            if i >= 0:
                rest = text[i + len(NARROW_START):]
                j = rest.find("</ul>")
                section = rest[:j] if j >= 0 else ""
            for k, url in enumerate(self.narrow_re.findall(section), 1):
                yield scrapy.Request(url, self.parse_listing, dont_filter=True,
                                     cb_kwargs={"sub": sub, "listing": k, "page": 0})
        nxt = NEXT_RE.search(text)
        if nxt:
            yield scrapy.Request(nxt.group(1), self.parse_listing, dont_filter=True,
                                 cb_kwargs={"sub": sub, "listing": listing, "page": page + 1})
        for position, url in enumerate(self.store_re.findall(text)):
            key = (listing, page, position)
            seen = sub.first_seen.get(url)
            if seen is None:
                sub.first_seen[url] = key
                # Once per sub-category, as Kestrel does; the same store under
                # another sub-category is fetched again there.
                yield scrapy.Request(url + "info.html", self.parse_store, dont_filter=True,
                                     cb_kwargs={"sub": sub, "store_url": url})
            elif key < seen:
                sub.first_seen[url] = key

    def parse_store(self, response, sub, store_url):
        text = decode_profile(response.body)
        values = []
        for rx in FIELD_RES:
            m = rx.search(text)
            values.append(m.group(1).rstrip(TRAILING) if m else "")
        sub.values[store_url] = values

    def closed(self, reason):
        with open(self.csv_path, "wb") as out:
            out.write(csv_line(HEADER))
            for sub in self.subs:
                for url in sorted(sub.values, key=sub.first_seen.__getitem__):
                    out.write(csv_line([url] + sub.values[url] + [sub.name, ""]))


def read_catalogue(path, ids):
    rows = {}
    order = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 4:
                sub = SubCategory(int(parts[0]), int(parts[2]), parts[3])
                rows[sub.sub_id] = sub
                order.append(sub.sub_id)
    unknown = set(ids) - set(rows)
    if unknown:
        raise SystemExit("not in the catalogue: %s" % sorted(unknown))
    return [rows[i] for i in order if i in set(ids)]


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--mall-host", required=True)
    p.add_argument("--store-host", required=True)
    p.add_argument("--catalogue", required=True)
    p.add_argument("--csv", required=True)
    group = p.add_mutually_exclusive_group()
    group.add_argument("--concurrency", type=int, default=1)
    group.add_argument("--scrapy-default-concurrency", action="store_true")
    p.add_argument("--log-level", default="WARNING")
    p.add_argument("ids", nargs="+", type=int)
    args = p.parse_args(argv)

    settings = {
        "ROBOTSTXT_OBEY": False,
        "COOKIES_ENABLED": False,
        "RETRY_ENABLED": False,
        "REDIRECT_ENABLED": False,
        "AUTOTHROTTLE_ENABLED": False,
        "DOWNLOAD_DELAY": 0,
        "TELNETCONSOLE_ENABLED": False,
        "LOG_LEVEL": args.log_level,
    }
    if not args.scrapy_default_concurrency:
        settings["CONCURRENT_REQUESTS"] = args.concurrency
        settings["CONCURRENT_REQUESTS_PER_DOMAIN"] = args.concurrency
    process = CrawlerProcess(settings=settings)
    process.crawl(MallSpider, mall_host=args.mall_host, store_host=args.store_host,
                  subs=read_catalogue(args.catalogue, args.ids), csv_path=args.csv)
    process.start()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
