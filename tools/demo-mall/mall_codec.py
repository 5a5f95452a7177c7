"""EUC-JP the way Windows code page 51932 writes and reads it.

Code page 51932 maps every two-byte EUC pair to Shift_JIS by arithmetic and
then uses the code page 932 table, so it carries the NEC row-13 symbols
(①, ㈱, №) and the NEC-selected IBM kanji (髙, 﨑, 德) that Python's 'euc_jp'
codec cannot write, and it reads A1C1 as U+FF5E where 'euc_jp' says U+301C.
Characters outside code page 932 that JIS X 0212 holds (鷗, 醬) go out as
0x8F triples, which a 51932 reader also understands.
"""
import codecs
import re

_ERROR_HANDLER = "kestrel-cp51932"


def _sjis_to_euc(s1: int, s2: int) -> bytes:
    if 0x81 <= s1 <= 0x9F:
        base = s1 - 0x70
    elif 0xE0 <= s1 <= 0xEF:
        base = s1 - 0xB0
    else:
        raise ValueError("Shift_JIS lead byte 0x%02X has no EUC pair" % s1)
    if s2 >= 0x9F:
        j1, j2 = 2 * base, s2 - 0x7E
    else:
        j1, j2 = 2 * base - 1, s2 - 0x1F - (1 if s2 >= 0x80 else 0)
    return bytes((j1 + 0x80, j2 + 0x80))


def _euc_to_sjis(j1: int, j2: int) -> bytes:
    s1 = ((j1 + 1) >> 1) + (0x70 if j1 <= 0x5E else 0xB0)
    if j1 & 1:
        s2 = j2 + 0x1F + (1 if j2 >= 0x60 else 0)
    else:
        s2 = j2 + 0x7E
    return bytes((s1, s2))


def _nec_selected() -> dict:
    # Code page 932 writes some kanji in the IBM rows FA-FC, which have no EUC
    # pair; rows ED-EE hold the same characters (NEC's selection of them).
    table = {}
    for lead in (0xED, 0xEE):
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            try:
                ch = bytes((lead, trail)).decode("cp932")
            except UnicodeDecodeError:
                continue
            table.setdefault(ch, bytes((lead, trail)))
    return table


_NEC = _nec_selected()
_CACHE = {}


def encode_char(ch: str) -> bytes:
    """One character as code page 51932 writes it; ValueError if it cannot."""
    hit = _CACHE.get(ch)
    if hit is not None:
        return hit
    out = None
    try:
        sj = ch.encode("cp932")
        if sj.decode("cp932") != ch:
            sj = None  # a best-fit byte, not the character itself
    except UnicodeEncodeError:
        sj = None
    if sj is not None:
        if len(sj) == 1:
            out = sj if sj[0] < 0x80 else b"\x8e" + sj
        elif sj[0] >= 0xF0:
            nec = _NEC.get(ch)
            if nec is not None:
                out = _sjis_to_euc(nec[0], nec[1])
        else:
            out = _sjis_to_euc(sj[0], sj[1])
    if out is None:
        try:
            eu = ch.encode("euc_jp")
        except UnicodeEncodeError:
            eu = b""
        if len(eu) == 3 and eu[0] == 0x8F:
            out = eu  # JIS X 0212: outside code page 932 but readable
    if out is None:
        raise ValueError("U+%04X cannot be written in EUC-JP (code page 51932)" % ord(ch))
    _CACHE[ch] = out
    return out


def _handler(err):
    if not isinstance(err, UnicodeEncodeError):
        raise err
    text = err.object[err.start:err.end]
    return b"".join(encode_char(c) for c in text), err.end


codecs.register_error(_ERROR_HANDLER, _handler)


def _misfits() -> str:
    # Characters that Python's 'euc_jp' writes, but not as 51932 does.
    found = []
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp < 0xE000:
            continue
        ch = chr(cp)
        try:
            mine = ch.encode("euc_jp")
        except UnicodeEncodeError:
            continue
        try:
            if encode_char(ch) != mine:
                found.append(ch)
        except ValueError:
            found.append(ch)
    return "".join(found)


_MISFIT_RE = re.compile("[" + re.escape(_misfits()) + "]")


def encode(text: str) -> bytes:
    """The text as code page 51932 bytes; ValueError for a character it cannot carry."""
    if _MISFIT_RE.search(text) is None:
        return text.encode("euc_jp", _ERROR_HANDLER)
    return b"".join(encode_char(c) if ord(c) >= 0x80 else c.encode("ascii") for c in text)


def decode(data: bytes) -> str:
    """What a 51932 reader makes of the bytes; invalid sequences become U+FFFD."""
    out = []
    i, n = 0, len(data)
    while i < n:
        b = data[i]
        if b < 0x80:
            out.append(chr(b))
            i += 1
        elif b == 0x8E and i + 1 < n and 0xA1 <= data[i + 1] <= 0xDF:
            out.append(chr(0xFF61 + data[i + 1] - 0xA1))
            i += 2
        elif b == 0x8F and i + 2 < n and 0xA1 <= data[i + 1] <= 0xFE and 0xA1 <= data[i + 2] <= 0xFE:
            try:
                out.append(data[i:i + 3].decode("euc_jp"))
            except UnicodeDecodeError:
                out.append("\ufffd")
            i += 3
        elif 0xA1 <= b <= 0xFE and i + 1 < n and 0xA1 <= data[i + 1] <= 0xFE:
            try:
                out.append(_euc_to_sjis(b - 0x80, data[i + 1] - 0x80).decode("cp932"))
            except UnicodeDecodeError:
                out.append("\ufffd")
            i += 2
        else:
            out.append("\ufffd")
            i += 1
    return "".join(out)
