#!/usr/bin/python3
"""Writes the page fixtures of tests/data once; the bytes are committed.

    /usr/bin/python3 tests/data/generate_pages.py

store_profile.html  a store profile page as the store host serves it, EUC-JP
                    bytes as code page 51932 writes them (NEC row 13 and the
                    NEC-selected IBM kanji included), about 60 KB.
listing_page.html   a category listing page as the mall host serves it, UTF-8
                    (its meta tag claims EUC-JP, which readers ignore), about 60 KB.
store_profile_divs.html
                    a later shape of the profile page: each row a div with a
                    label div and a value div (tools/rules/div-rows.json), EUC-JP.
store_profile_json.html
                    a later shape still: the profile is a JSON document inside
                    <script id="store-data"> (tools/rules/embedded-json.json), EUC-JP.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The demo mall's code page 51932 writer: the fixtures and the mall send the same bytes.
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "demo-mall"))
from mall_codec import encode as euc51932  # noqa: E402
STORE_HOST = "store.shopping.yahoo.co.jp"
MALL_HOST = "shopping.yahoo.co.jp"


# ---- shared page furniture -------------------------------------------------

SCRIPT = """<script type="text/javascript">
(function(w,d){var YAHOO=w.YAHOO||{};YAHOO.SHP=YAHOO.SHP||{};
YAHOO.SHP.beacon=function(p){var i=new Image();i.src="//b.yimg.jp/b?p="+encodeURIComponent(p)+"&t="+(+new Date());};
YAHOO.SHP.toggle=function(id){var e=d.getElementById(id);if(!e){return;}e.style.display=(e.style.display==="none")?"block":"none";};
YAHOO.SHP.rapid={keys:{pagetype:"store",ctsid:"2087",opttype:"pc"},tracked_mods:["hd","gnav","sinfo","ft"],click_timeout:300};
w.YAHOO=YAHOO;})(window,document);
</script>
"""

STYLE = """<style type="text/css">
#gd2Body{width:950px;margin:0 auto;font-family:"ＭＳ Ｐゴシック",Osaka,sans-serif}
.elStoreInfo th{width:180px;background:#f5f5f5;text-align:left;vertical-align:top;padding:6px 8px;border-bottom:1px solid #ddd}
.elStoreInfo td{padding:6px 8px;border-bottom:1px solid #ddd;word-break:break-all}
.elRanking li{float:left;width:150px;height:230px;margin:0 8px 12px 0;overflow:hidden}
.elNavi a{color:#03c;text-decoration:none}.elNavi a:hover{text-decoration:underline}
</style>
"""


def global_nav():
    items = ["ファッション", "コスメ、美容、ヘアケア", "食品", "ドリンク、お酒", "ダイエット、健康",
             "家電", "パソコン、周辺機器", "スマホ、タブレット", "家具、インテリア", "キッチン、日用品",
             "DIY、工具", "ペット用品", "花、ガーデニング", "ベビー、キッズ", "スポーツ", "アウトドア",
             "車、バイク", "おもちゃ、ゲーム", "本、雑誌", "CD、DVD", "楽器", "文房具、事務用品"]
    links = "".join('<li><a href="http://%s/category/%d/list">%s</a></li>\n' % (MALL_HOST, 2000 + i, name)
                    for i, name in enumerate(items))
    return '<div id="gnav" class="elNavi"><ul>\n%s</ul></div>\n' % links


def footer():
    links = ["ヘルプ", "ご利用ガイド", "プライバシーポリシー", "利用規約", "特定商取引法に基づく表示",
             "ストア出店", "アフィリエイト", "Yahoo! JAPAN", "ご意見・ご要望", "障害情報"]
    items = "".join('<li><a href="http://%s/guide/%d.html">%s</a></li>' % (MALL_HOST, i, t)
                    for i, t in enumerate(links))
    return ('<div id="ft"><ul class="elNavi">%s</ul>\n'
            '<p class="elCopyright">Copyright (C) 2014 Yahoo Japan Corporation. All Rights Reserved.</p></div>\n'
            % items)


def ranking(prefix, count):
    items = []
    for i in range(count):
        items.append(
            '<li><a href="http://%s/%s/%s%04d.html"><img src="http://item-shopping.c.yimg.jp/i/g/%s_%s%04d" '
            'width="146" height="146" alt="商品%d"></a><p class="elName"><a href="http://%s/%s/%s%04d.html">'
            'ジェットストリーム 多機能ペン 4&amp;1 0.5mm 替芯付き まとめ買い %d本セット</a></p>'
            '<p class="elPrice"><span>1,%03d</span>円（税込）</p><p class="elPoint">ポイント%d倍</p></li>\n'
            % (STORE_HOST, "takasaki-office", prefix, i, "takasaki-office", prefix, i, i + 1,
               STORE_HOST, "takasaki-office", prefix, i, i + 2, (i * 37) % 1000, 1 + i % 5))
    return '<div class="elRanking"><h2>売れ筋ランキング</h2><ul>\n%s</ul></div>\n' % "".join(items)


# ---- the store profile page -----------------------------------------------

PROFILE = [
    ("会社名（商号）", "株式会社髙﨑商会"),
    ("ストア名", "髙﨑オフィス Yahoo!店"),
    ("ストア名（カタカナ）", "タカサキオフィスヤフーテン"),
    ("ストア紹介", "文具・事務用品の専門店です。\n法人様の大口注文も承ります。ギフト包装&amp;のし無料"),
    ("郵便番号", "〒150-0002"),
    ("住所", "東京都渋谷区渋谷２－２１－１　髙﨑ビル３Ｆ"),
    ("電話番号", "03-1234-5678"),
    ("ファックス番号", "03-1234-5679"),
    ("販売責任者", "髙﨑 太郎"),
    ("お問い合わせ窓口", "髙﨑オフィス お客様係（担当：德永）"),
    ("お問い合わせ電話番号", "0120-123-456（平日10:00～17:00）"),
    ("お問い合わせファックス番号", "03-1234-5670"),
    ("お問い合わせメールアドレス", "info@takasaki-office.example.jp"),
    ("ストア営業日/時間", "月～金 10:00～17:00（土日祝休）№1 ㈱ ① ℡ ㍻"),
]


def rows(pairs):
    # The store's template writes a table's rows on one line.
    return "".join("<tr><th>%s</th><td>%s</td></tr>" % pair for pair in pairs)


def store_profile():
    company = PROFILE[:9]
    inquiry = [PROFILE[9], ("郵便番号", "〒150-0043"), ("住所", "東京都渋谷区道玄坂１－１－１")] + PROFILE[10:13]
    business = PROFILE[13:]
    payment = [
        ("お支払い方法", '<img src="http://s.yimg.jp/images/shp/card.gif" alt="">クレジットカード'),
        ("配送方法", "ヤマト運輸、ゆうパケット"),
        ("返品について", "商品到着後7日以内にご連絡ください。<br>お客様都合の返品はお受けできません。"),
    ]
    long_notes = "".join(
        "<p>第%d条 当ストアは、お客様からのご注文を承った後、在庫を確認の上、%d営業日以内に発送いたします。"
        "在庫切れの場合はメールにてご連絡いたします。ご不明な点は、お問い合わせ窓口までお気軽にどうぞ。</p>\n"
        % (i + 1, 1 + i % 3) for i in range(66))
    html = (
        '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd">\n'
        '<html lang="ja">\n<head>\n'
        '<meta http-equiv="Content-Type" content="text/html; charset=EUC-JP">\n'
        '<title>ストア情報 - 髙﨑オフィス Yahoo!店 - 通販 - Yahoo!ショッピング</title>\n'
        '<meta name="description" content="髙﨑オフィス Yahoo!店のストア情報です。">\n'
        + STYLE + SCRIPT +
        '</head>\n<body>\n<div id="gd2Body">\n'
        '<div id="hd"><h1><a href="http://%s/">Yahoo!ショッピング</a></h1></div>\n' % MALL_HOST
        + global_nav() +
        '<div id="sinfo">\n<h2>ストア情報</h2>\n'
        '<table class="elStoreInfo" cellspacing="0">' + rows(company) + '</table>\n'
        '<h3>お問い合わせ</h3>\n'
        '<table class="elStoreInfo" cellspacing="0">' + rows(inquiry) + '</table>\n'
        '<h3>営業日</h3>\n'
        '<table class="elStoreInfo" cellspacing="0">' + rows(business) + rows(payment) + '</table>\n'
        '<div class="elNotes">\n' + long_notes + '</div>\n</div>\n'
        + ranking("pr", 92) + footer() +
        '</div>\n</body>\n</html>\n')
    return euc51932(html)


# ---- the category listing page ---------------------------------------------

STORES = [
    ("takasaki-office", "髙﨑オフィス Yahoo!店"),
    ("bunguya-honpo", "文具屋本舗"),
    ("pen-and-paper", "ペン＆ペーパー"),
    ("officedepot-jp", "オフィスデポ ヤフー店"),
    ("kakikata-club", "書き方倶楽部"),
    ("stationery-one", "ステーショナリーワン"),
    ("hanko-ya", "はんこ屋さん"),
    ("ink-tank", "インクタンク"),
    ("note-note", "ノートノート"),
    ("file-master", "ファイルマスター"),
    ("marker-town", "マーカータウン"),
    ("eraser-factory", "消しゴム工房"),
    ("desk-labo", "デスクラボ"),
    ("clip-center", "クリップセンター"),
    ("shachihata-web", "印鑑・スタンプのお店"),
    ("tape-tape", "テープテープ"),
    ("label-world", "ラベルワールド"),
    ("binder-house", "バインダーハウス"),
    ("fude-kobo", "筆工房"),
    ("paper-garden", "ペーパーガーデン"),
]


def store_item(index, store_id, name):
    base = "http://%s/%s/" % (STORE_HOST, store_id)
    return (
        '<li class="elItem">\n'
        '<div class="elImage"><img src="http://shopping.c.yimg.jp/lib/%s/logo.gif" width="120" height="40" alt="%s"></div>\n'
        '<div class="elDetail"><p class="elName"><a href="%s">%s</a></p>\n'
        '<p class="elRating"><span class="elStars" style="width:%d%%"></span>'
        '<a href="https://%s/%s/review.html">レビュー(%d件)</a></p>\n'
        '<p class="elDesc">ボールペン・万年筆・シャープペンシルなど筆記用具を中心に、ノートやファイル、'
        'オフィス用品まで幅広く取り揃えております。平日%d時までのご注文は当日発送いたします。'
        '3,240円以上のお買い上げで送料無料。ギフトラッピング承ります。</p>\n'
        '<ul class="elLinks"><li><a href="%sinfo.html">ストア情報</a></li>'
        '<li><a href="%sguide.html">お買い物ガイド</a></li>'
        '<li><a href="http://%s/%s/search.html?p=%%E3%%83%%9A%%E3%%83%%B3">ペンを探す</a></li></ul>\n'
        '<p class="elPayment"><img src="http://s.yimg.jp/images/shp/pay_card.gif" alt="クレジット">'
        '<img src="http://s.yimg.jp/images/shp/pay_cvs.gif" alt="コンビニ">'
        '<img src="http://s.yimg.jp/images/shp/pay_bank.gif" alt="銀行振込"></p>\n'
        '</div>\n</li>\n'
        % (store_id, name, base, name, 60 + index % 40, STORE_HOST, store_id, 10 * index + 3,
           12 + index % 5, base, base, STORE_HOST, store_id))


def listing_page():
    narrowing = [
        "http://%s/category/2505/1840/42119/stores/" % MALL_HOST,
        "http://%s/category/2505/1840/42120/stores/?sc_i=shp_pc_store-cate_narrow" % MALL_HOST,
        "https://%s/category/2505/1840/42121/stores/" % MALL_HOST,   # https: not taken
        "http://%s/category/2505/1840/stores/" % MALL_HOST,          # two numbers: not taken
        "http://%s/category/2505/1840/4212a/stores/" % MALL_HOST,    # a letter: not taken
        "http://shoppingXyahoo.co.jp/category/2505/1840/42122/stores/",  # another host: not taken
        "http://%s/category/2505/1840/42123/stores/" % MALL_HOST,
    ]
    narrowing_names = ["油性ボールペン", "ゲルインクボールペン", "水性ボールペン", "多色ボールペン",
                       "消せるボールペン", "替芯", "ボールペン用品"]
    narrow_items = "".join('<li><a href="%s">%s</a><span>(%d)</span></li>\n' % (u, n, 100 + 7 * i)
                           for i, (u, n) in enumerate(zip(narrowing, narrowing_names)))
    pr = ('<div class="elPr"><p>PR</p><a href="http://%s/takasaki-office/"><img '
          'src="http://shopping.c.yimg.jp/lib/takasaki-office/banner.jpg" width="728" height="90" alt=""></a></div>\n'
          % STORE_HOST)
    items = "".join(store_item(i, s, n) for i, (s, n) in enumerate(STORES))
    recent = ('<div class="elRecent"><h3>最近チェックしたストア</h3>'
              '<a href="http://%s/takasaki-office/">髙﨑オフィス Yahoo!店</a></div>\n' % STORE_HOST)
    after_marker = "".join('<li><a href="http://%s/recommend-%02d/">おすすめストア%d</a></li>\n' % (STORE_HOST, i, i)
                           for i in range(30))
    html = (
        '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="EUC-JP">\n'
        '<title>ボールペンのストア一覧 - Yahoo!ショッピング</title>\n'
        + STYLE + SCRIPT +
        '</head>\n<body>\n<div id="gd2Body">\n'
        '<div id="hd"><h1><a href="http://%s/">Yahoo!ショッピング</a></h1></div>\n' % MALL_HOST
        + global_nav() +
        '<div id="gd2ColumnA">\n'
        '<dl class="elCategory"><dt>カテゴリ</dt><dd><ul>'
        '<li>文房具、事務用品</li>\n<li>筆記用具</li>\n<li>ボールペン</li>\n'
        '<li><a href="http://%s/category/2505/1840/42119/list">油性ボールペン</a></li>'
        '</ul></dd></dl>\n' % MALL_HOST
        + '<dl class="elNarrow"><dt><span>カテゴリで絞る</span></dt><dd><ul>\n' + narrow_items + '</ul></dd></dl>\n'
        '</div>\n<div id="gd2ColumnB">\n<div id="gd2ColumnB2">\n'
        + pr +
        '<h2>ボールペンのストア一覧（1～20件／全213件）</h2>\n'
        '<ul class="elStoreList">\n' + items + '</ul>\n'
        + recent +
        '<div class="elPager"><ul>'
        '<li class="elPrev"><span>前へ</span></li><li class="elCurrent">1</li>'
        '<li><a href="/category/2505/1840/stores/?b=21">2</a></li>'
        '<li><a href="/category/2505/1840/stores/?b=41">3</a></li>'
        '<li class="elNext"><a href="http://%s/category/2505/1840/stores/?b=21&amp;view=list" rel="next"><span>次へ</span></a></li>'
        '</ul></div>\n' % MALL_HOST
        + '</div><!-- /gd2ColumnB2 -->\n'
        '<div id="gd2ColumnB3"><h3>あなたへのおすすめストア</h3><ul>\n' + after_marker + '</ul>\n'
        '<dl class="elNarrow"><dt><span>カテゴリで絞る</span></dt><dd><ul>'
        '<li><a href="http://%s/category/2505/1840/99999/stores/">広告</a></li></ul></dd></dl>\n'
        '<div class="elPager"><ul><li class="elNext"><a href="http://%s/ad/next" rel="next"><span>次へ</span></a></li></ul></div>\n'
        '</div>\n</div>\n' % (MALL_HOST, MALL_HOST)
        + ranking("rk", 45) + footer() +
        '</div>\n</body>\n</html>\n')
    return html.encode("utf-8")


# ---- later shapes of the profile page ----------------------------------------

def profile_head(title):
    return ('<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="EUC-JP">\n'
            '<title>%s</title>\n' % title + STYLE + SCRIPT + '</head>\n<body>\n<div id="gd2Body">\n'
            '<div id="hd"><h1><a href="https://%s/">Yahoo!ショッピング</a></h1></div>\n' % MALL_HOST
            + global_nav())


def store_profile_divs():
    inquiry = [PROFILE[9], ("郵便番号", "〒150-0043"), ("住所", "東京都渋谷区道玄坂１－１－１")] + PROFILE[10:13]

    def div_rows(pairs):
        return "".join('<div class="elRow"><div class="elLabel">%s</div><div class="elValue">%s</div></div>\n'
                       % pair for pair in pairs)
    html = (
        profile_head("ストア情報 - 髙﨑オフィス Yahoo!店")
        + '<div id="sinfo">\n<h2>ストア情報</h2>\n<div class="elStoreInfo">\n' + div_rows(PROFILE[:9])
        + '</div>\n<h3>お問い合わせ</h3>\n<div class="elStoreInfo">\n' + div_rows(inquiry)
        + '</div>\n<h3>営業日</h3>\n<div class="elStoreInfo">\n' + div_rows(PROFILE[13:])
        + '</div>\n</div>\n' + ranking("pr", 12) + footer() + '</div>\n</body>\n</html>\n')
    return euc51932(html)


def store_profile_json():
    import json
    keys = ["companyName", "storeName", "storeNameKana", "introduction", "zipCode", "address", "phone",
            "fax", "salesManager"]
    store = {k: v for k, (_, v) in zip(keys, PROFILE[:9])}
    store["introduction"] = "文具・事務用品の専門店です。\n法人様の大口注文も承ります。ギフト包装&のし無料 \"特価\""
    store["established"] = 1998
    store["openNow"] = True
    document = {
        "props": {"pageProps": {
            "store": store,
            "inquiry": {"window": PROFILE[9][1], "zipCode": "〒150-0043", "address": "東京都渋谷区道玄坂１－１－１",
                        "phone": PROFILE[10][1], "fax": PROFILE[11][1], "email": PROFILE[12][1]},
            "business": {"hours": PROFILE[13][1], "holidays": ["土", "日", "祝"]},
        }},
        "page": "/takasaki-office/info.html",
    }
    # Escaped as a server would: every non-ASCII character as \\uXXXX but the
    # store's name, and the slashes of the page path.
    text = json.dumps(document, ensure_ascii=True, separators=(",", ":")).replace("/", "\\/")
    name = json.dumps(PROFILE[1][1], ensure_ascii=True)
    text = text.replace(name, json.dumps(PROFILE[1][1], ensure_ascii=False))
    html = (
        profile_head("ストア情報 - 髙﨑オフィス Yahoo!店")
        + '<div id="root"></div>\n'
        + '<script id="store-data" type="application/json">' + text + '</script>\n'
        + footer() + '</div>\n</body>\n</html>\n')
    return euc51932(html)


def main():
    pages = {"store_profile.html": store_profile(), "listing_page.html": listing_page(),
             "store_profile_divs.html": store_profile_divs(), "store_profile_json.html": store_profile_json()}
    for name, data in pages.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print("%s: %d bytes" % (name, len(data)))


if __name__ == "__main__":
    main()
