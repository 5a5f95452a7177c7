"""The markup of the demo mall's pages.

Listing pages are UTF-8 text, profile pages EUC-JP bytes. Only a few places of
each page carry what the collector reads (store links, the next link, the two
sections, the profile rows); the rest is the bulk a real page has around them,
including links a reader must leave alone.
"""
import random

import mall_codec
import mall_data as D

MARKER = "<!-- /gd2ColumnB2 -->"
VARIANTS = 8
SITE = "Kestrel デモモール"
PER_PAGE = 20


def html_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


# ---------------------------------------------------------------- filler

def _ident(r, n=6):
    return "".join(r.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(n))


def css_blob(r, rules):
    out = []
    props = ["margin:0", "padding:0 4px", "color:#333", "font-size:12px", "line-height:1.5",
             "display:block", "float:left", "width:100%", "border:1px solid #ddd", "background:#f7f7f7",
             "text-decoration:none", "font-weight:bold", "overflow:hidden", "position:relative"]
    for _ in range(rules):
        sel = ".%s .el%s" % (_ident(r, 4), _ident(r, 5).capitalize())
        out.append("%s{%s}" % (sel, ";".join(r.sample(props, r.randint(2, 5)))))
    return "\n".join(out)


def js_blob(r, lines):
    out = ["(function(w,d){'use strict';var cfg=w.DemoMallConfig=w.DemoMallConfig||{};"]
    for _ in range(lines):
        name = _ident(r, 7)
        kind = r.randrange(4)
        if kind == 0:
            out.append("cfg.%s=[%s];" % (name, ",".join("'%s'" % _ident(r, 8) for _ in range(r.randint(3, 9)))))
        elif kind == 1:
            out.append("function %s(e){if(!e){return false;}var t=e.getAttribute('data-%s')||'';"
                       "return t.length>0&&t.indexOf('%s')!==-1;}" % (name, _ident(r, 4), _ident(r, 3)))
        elif kind == 2:
            out.append("d.addEventListener('DOMContentLoaded',function(){var n=d.querySelectorAll('.el%s');"
                       "for(var i=0;i!==n.length;i++){n[i].className+=' is%s';}});" % (
                           _ident(r, 5).capitalize(), _ident(r, 4).capitalize()))
        else:
            out.append("cfg.%s={id:'%s',rate:%d,ttl:%d,path:'/%s/%s'};" % (
                name, _ident(r, 10), r.randint(1, 99), r.randint(60, 86400), _ident(r, 5), _ident(r, 6)))
    out.append("})(window,document);")
    return "\n".join(out)


# ---------------------------------------------------------------- listings

class ListingPages:
    def __init__(self, gen):
        self.gen = gen
        self.mall = gen.mall
        r = random.Random("kestrel-demo:%d:listing-static" % gen.seed)
        self.css = [css_blob(r, 60) for _ in range(VARIANTS)]
        self.js = [js_blob(r, 70) for _ in range(VARIANTS)]
        tops, self.by_top = [], {}
        for c, cn, s, sn in gen.all_rows:
            if c not in self.by_top:
                tops.append((c, cn, s))
                self.by_top[c] = []
            self.by_top[c].append((s, sn))
        nav = ['<ul class="elGlobalNav">']
        for c, cn, s in tops:
            nav.append('<li><a href="http://%s/category/%d/%d/stores/">%s</a></li>' % (self.mall, c, s, html_text(cn)))
        nav.append("</ul>")
        self.nav = "\n".join(nav)

    def _sidebar(self, sub):
        out = ['<div id="gd2ColumnB1">', '<h3 class="elHead">カテゴリ一覧</h3>', '<ul class="elTree">']
        for s, sn in self.by_top[sub.category_id]:
            out.append('<li><a href="http://%s/category/%d/%d/stores/">%s</a></li>' % (
                self.mall, sub.category_id, s, html_text(sn)))
        out.append("</ul>")
        out.append('<h3 class="elHead">特集</h3><ul class="elFeature">')
        for i, word in enumerate(D.ITEM_WORDS[:6]):
            out.append('<li><a href="http://%s/feature/%d/">%s特集</a></li>' % (self.mall, 101 + i, word))
        out.append("</ul></div>")
        return "\n".join(out)

    def _pager(self, lst, number):
        last = len(lst.pages)
        out = ['<div class="elPager"><ul>']
        if number > 1:
            out.append('<li class="elPrev"><a href="%s" rel="prev"><span>前へ</span></a></li>' % lst.page_url(number - 1))
        for p in range(max(1, number - 3), min(last, number + 3) + 1):
            if p == number:
                out.append('<li class="elCurrent"><span>%d</span></li>' % p)
            else:
                out.append('<li class="elNum"><a href="%s">%d</a></li>' % (lst.page_url(p), p))
        if number < last:
            out.append('<li class="elNext"><a href="%s" rel="next"><span>次へ</span></a></li>' % lst.page_url(number + 1))
        out.append("</ul></div>")
        return "\n".join(out)

    def _item(self, r, idx, links):
        gen = self.gen
        sid, name = gen.ids[idx], html_text(gen.names[idx])
        url = "http://%s/%s/" % (gen.store, sid)
        rating = "%.2f" % (3 + r.random() * 2)
        out = ['<li class="elItem">']
        if links == 2:
            out.append('<div class="elImage"><a href="%s" target="_blank" rel="noopener">'
                       '<img src="https://img.demo-mall.example/store/%s/logo.png" alt="%s" width="76" height="76" loading="lazy"></a></div>'
                       % (url, sid, name))
        else:
            out.append('<div class="elImage"><a class="elLogo" href="%s"><img src="https://img.demo-mall.example/store/%s/logo.png" alt="%s" width="76" height="76"></a></div>'
                       % (url, sid, name))
        out.append('<div class="elName"><a href="%s">%s</a></div>' % (url, name))
        out.append('<div class="elReview"><a href="http://%s/%s/review.html">レビュー（%d件）</a> <span class="elRate">★%s</span></div>'
                   % (gen.store, sid, r.randint(0, 25000), rating))
        out.append('<p class="elDesc">%sの専門店。%s</p>' % (gen.kinds[idx], "・".join(r.sample(D.ITEM_WORDS, 3))))
        out.append('<ul class="elBadge">%s</ul>' % "".join("<li>%s</li>" % w for w in r.sample(D.ITEM_WORDS, 2)))
        out.append('<div class="elLinks"><a class="elTop" href="%s">ストアトップ</a> '
                   '<a href="https://%s/%s/">SSLで開く</a> '
                   '<a href="http://%s/%s/info.html">会社概要</a> '
                   '<a href="http://%s/%s/search.html?p=%%E6%%96%%B0%%E7%%9D%%80">新着商品</a></div>'
                   % (url, gen.store, sid, gen.store, sid, gen.store, sid))
        out.append("</li>")
        return "\n".join(out)

    def _narrowing(self, sub, li, lst):
        if li == 0 and len(sub.listings) == 1:
            return None
        base = "http://%s/category/%d/%d/" % (self.mall, sub.category_id, sub.sub_id)
        out = ['<dl class="elNarrow"><dt><span>カテゴリで絞る</span></dt><dd><ul>',
               '<li class="elAll"><a href="%sstores/?sort=-score">すべて</a></li>' % base]
        for other in sub.listings[1:]:
            if other is lst:
                out.append('<li class="elCurrent"><span>%s</span></li>' % html_text(other.names[-1]))
            else:
                out.append('<li><a href="%s">%s</a><span class="elCount">(%d)</span></li>'
                           % (other.first_url, html_text(other.names[-1]), len(other.slots)))
        if lst.narrow_id is not None:
            out.append('<li class="elDeeper"><a href="%s%d/%d/stores/">さらに絞る</a></li>'
                       % (base, lst.narrow_id, lst.narrow_id % 97 + 1))
        out.append('<li class="elOuter"><a href="http://outlet.demo-mall.example/category/%d/%d/1/stores/">アウトレット</a></li>'
                   % (sub.category_id, sub.sub_id))
        out.append("</ul></dd></dl>")
        return "\n".join(out)

    def _footer(self, r, sub, lst, number):
        gen = self.gen
        out = ['<div id="footer">', '<div class="elRecent"><h3>最近チェックしたストア</h3><ul>']
        if gen.store_count:
            for idx in r.sample(range(gen.store_count), min(5, gen.store_count)):
                out.append('<li><a href="http://%s/%s/">%s</a></li>' % (gen.store, gen.ids[idx], html_text(gen.names[idx])))
        out.append("</ul></div>")
        if r.random() < 0.3:
            # Sections and a next link below the end marker, which a reader must not see.
            out.append('<div class="elRelated"><dl><dt>カテゴリ</dt><dd><ul><li>関連カテゴリ</li></ul></dd></dl>'
                       '<dl><dt><span>カテゴリで絞る</span></dt><dd><ul>'
                       '<li><a href="http://%s/category/%d/%d/%d/stores/">おすすめ</a></li></ul></dd></dl>'
                       '<ul><li class="elNext"><a href="%spage%d.html" rel="next"><span>次へ</span></a></li></ul></div>'
                       % (self.mall, sub.category_id, sub.sub_id, 90000 + number, lst.first_url, len(lst.pages) + 5))
        out.append('<ul class="elFooterNav">')
        for label, path in (("ヘルプ", "help"), ("ご利用ガイド", "guide"), ("出店のご案内", "merchant"),
                            ("プライバシーポリシー", "privacy"), ("利用規約", "terms"), ("お問い合わせ", "contact")):
            out.append('<li><a href="http://%s/%s/">%s</a></li>' % (self.mall, path, label))
        out.append("</ul>")
        out.append('<p class="elCopyright">Copyright (C) Kestrel Demo Mall. このモールは試験用の架空のモールです。'
                   '掲載のストア・会社・住所・電話番号はすべて架空のものです。</p>')
        out.append("</div>")
        return "\n".join(out)

    def render(self, sub, li, number):
        gen = self.gen
        lst = sub.listings[li]
        r = random.Random("kestrel-demo:%d:page:%s:%d" % (gen.seed, lst.first_url.split("/", 3)[3], number))
        v = r.randrange(VARIANTS)
        title = " > ".join(lst.names[1:])
        items = lst.pages[number - 1]
        start = (number - 1) * PER_PAGE
        parts = [
            "<!DOCTYPE html>", '<html lang="ja">', "<head>", '<meta charset="utf-8">',
            '<meta http-equiv="X-UA-Compatible" content="IE=edge">',
            "<title>%sのストア一覧%s - %s</title>" % (html_text(title), "" if number == 1 else "（%dページ目）" % number, SITE),
            '<meta name="description" content="%sのストア一覧です。%s">' % (html_text(title), SITE),
            '<link rel="canonical" href="%s">' % lst.page_url(number),
            '<link rel="stylesheet" href="https://s.demo-mall.example/css/common.css">',
            "<style>", self.css[v], "</style>",
            '<script src="https://s.demo-mall.example/js/common.js"></script>',
            "<script>", self.js[v], "</script>",
            "</head>", "<body>", '<div id="wrapper">',
            '<div id="header"><p class="elLogo"><a href="http://%s/">%s</a></p>' % (self.mall, SITE),
            '<form action="http://%s/search" method="get"><input type="text" name="p" value=""><button type="submit">検索</button></form>' % self.mall,
            self.nav, "</div>",
            self._sidebar(sub),
            '<div id="gd2ColumnB2">',
            '<div class="elBreadcrumb"><a href="http://%s/">トップ</a> &gt; %s</div>' % (
                self.mall, " &gt; ".join(html_text(n) for n in lst.names)),
        ]
        if number in lst.pr:
            idx = lst.pr[number]
            parts.append('<div class="elPR"><p class="elPRLabel">PR</p><a href="http://%s/%s/">%s</a>'
                         '<span>%sの専門店</span></div>' % (gen.store, gen.ids[idx], html_text(gen.names[idx]), gen.kinds[idx]))
        parts.append('<dl class="elCategoryPath"><dt>カテゴリ</dt><dd><ul>')
        parts.append('<li><a href="http://%s/">ショッピングトップ</a></li>' % self.mall)
        for name in lst.names:
            parts.append("<li>%s</li>" % html_text(name))
        parts.append("</ul></dd></dl>")
        narrowing = self._narrowing(sub, li, lst)
        if narrowing is None and r.random() < 0.5:
            narrowing = ('<dl class="elNarrow"><dt><span>カテゴリで絞る</span></dt><dd><ul>'
                         '<li class="elAll"><a href="http://%s/category/%d/%d/stores/?sort=-score">すべて</a></li>'
                         '</ul></dd></dl>' % (self.mall, sub.category_id, sub.sub_id))
        if narrowing:
            parts.append(narrowing)
        if items:
            parts.append('<p class="elResult">%d件中 %d～%d件目</p>' % (len(lst.slots), start + 1, start + len(items)))
        else:
            parts.append('<p class="elResult">該当するストアはありません。</p>')
        parts.append('<ul class="elSort"><li><a href="%s?sort=-score">おすすめ順</a></li>'
                     '<li><a href="%s?sort=-review">レビュー件数順</a></li></ul>' % (lst.first_url, lst.first_url))
        pager = self._pager(lst, number)
        parts.append(pager)
        parts.append('<ul class="elStoreList">')
        for idx in items:
            parts.append(self._item(r, idx, gen.link_count(idx, lst, number)))
        parts.append("</ul>")
        parts.append(pager)
        parts.append("</div>" + MARKER)
        parts.append(self._footer(r, sub, lst, number))
        parts.append("</div>\n</body>\n</html>\n")
        return "\n".join(parts)

    def render_index(self, subs):
        out = ["<!DOCTYPE html>", '<html lang="ja"><head><meta charset="utf-8"><title>%s</title></head><body>' % SITE,
               "<h1>%s</h1>" % SITE, "<ul>"]
        for sub in subs:
            out.append('<li><a href="%s">%s &gt; %s</a></li>' % (
                sub.listings[0].first_url, html_text(sub.category_name), html_text(sub.sub_name)))
        out.append("</ul></body></html>\n")
        return "\n".join(out)


# ---------------------------------------------------------------- profiles

POLICY_ROWS = [
    ("お支払い方法", ["クレジットカード", "銀行振込（前払い）", "商品代引", "コンビニ決済", "PayPay残高払い", "後払い決済"]),
    ("配送方法", ["ヤマト運輸", "佐川急便", "日本郵便（ゆうパック）", "ネコポス", "クリックポスト"]),
    ("送料", ["全国一律 660円（税込）", "3,980円以上で送料無料", "北海道・沖縄・離島は別途 1,100円"]),
    ("返品・交換について", ["商品到着後7日以内にご連絡ください。", "お客様都合の返品はお受けできません。",
                     "初期不良の場合は送料当店負担にて交換いたします。"]),
    ("領収書", ["ご注文履歴から発行できます。", "宛名の変更はお問い合わせください。"]),
]


class ProfilePages:
    def __init__(self, gen):
        self.gen = gen
        r = random.Random("kestrel-demo:%d:profile-static" % gen.seed)
        self.head = []
        self.tail = []
        for _ in range(VARIANTS):
            head = "\n".join([
                "</title>",
                '<meta name="robots" content="noindex">',
                '<link rel="stylesheet" href="https://s.demo-mall.example/css/store.css">',
                "<style>", css_blob(r, 40), "</style>",
                "<script>", js_blob(r, 32), "</script>",
                "</head>", "<body>",
                '<div id="shpHeader"><p class="elLogo"><a href="http://%s/">%s</a></p><ul class="elHeaderNav">' % (gen.mall, SITE),
                "".join('<li><a href="http://%s/%s/">%s</a></li>' % (gen.mall, p, l) for l, p in (
                    ("ヘルプ", "help"), ("カート", "cart"), ("注文履歴", "orders"), ("お気に入り", "favorites"))),
                "</ul></div>",
            ]) + "\n"
            policy = ['<h2 class="elTitle">お支払い・配送について</h2>', '<table class="elPolicy">']
            for label, choices in POLICY_ROWS:
                policy.append("<tr><th>%s</th><td>%s</td></tr>" % (label, "<br>".join(r.sample(choices, min(len(choices), r.randint(2, 4))))))
            policy.append("</table>")
            policy.append('<div class="elNotice"><p>%s</p></div>' % "".join(r.sample(D.INTRO_SENTENCES[:18], 8)))
            tail = "\n".join(policy + [
                "</div>",
                '<div id="shpFooter"><ul>',
                "".join('<li><a href="http://%s/%s/">%s</a></li>' % (gen.mall, p, l) for l, p in (
                    ("ヘルプ", "help"), ("利用規約", "terms"), ("プライバシーポリシー", "privacy"),
                    ("特定商取引法に基づく表記", "law"), ("出店のご案内", "merchant"))),
                "</ul>",
                '<p class="elCopyright">Copyright (C) Kestrel Demo Mall. 掲載のストア・会社・住所・電話番号はすべて架空のものです。</p>',
                "</div>", "<script>", js_blob(r, 16), "</script>", "</body>", "</html>", "",
            ])
            self.head.append(mall_codec.encode(head))
            self.tail.append(mall_codec.encode(tail))
        self.doctype = mall_codec.encode(
            '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd">\n'
            '<html lang="ja">\n<head>\n<meta http-equiv="Content-Type" content="text/html; charset=EUC-JP">\n<title>')

    def render(self, prof):
        gen = self.gen
        r = prof["rng"]
        v = r.randrange(VARIANTS)
        sid, name = prof["id"], html_text(prof["name"])
        store = gen.store
        mid = [
            "会社概要 - %s - %s" % (name, SITE),
        ]
        body = [
            '<div id="storeHeader"><h1 class="elStoreName"><a href="http://%s/%s/">%s</a></h1><ul class="elStoreNav">' % (store, sid, name),
            "".join('<li><a href="http://%s/%s/%s">%s</a></li>' % (store, sid, p, l) for l, p in (
                ("ストアトップ", ""), ("商品カテゴリ", "category.html"), ("新着", "new.html"),
                ("レビュー", "review.html"), ("会社概要", "info.html"))),
            "</ul></div>",
            '<div id="CentInfoPage">',
            '<h2 class="elTitle">ストア情報</h2>',
        ]
        titles = ["ストア情報", "お問い合わせ情報"]
        for t, rows in enumerate(prof["tables"]):
            if t:
                body.append('<h2 class="elTitle">%s</h2>' % titles[t])
            cells = ['<table class="elInfo" summary="%s">\n' % titles[t]]
            for label, cell, sep in rows:
                cells.append("%s<tr><th>%s</th><td>%s</td></tr>" % (sep, label, cell))
            cells.append("\n</table>")
            body.append("".join(cells))
        body.append('<p class="elUpdate">最終更新日：20%02d年%d月%d日</p>\n' % (r.randint(18, 25), r.randint(1, 12), r.randint(1, 28)))
        return b"".join((self.doctype, mall_codec.encode(mid[0]), self.head[v],
                         mall_codec.encode("\n".join(body)), self.tail[v]))
