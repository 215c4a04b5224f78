#!/usr/bin/env python3
"""Makes tests/data/access/az1_memo.mdb from az1.mdb: Articoli.Descrizione turned into a Memo
column, each article's text moved to long-value pages appended to the file, as Access keeps a
memo; the first article's text made 12,000 characters long (kept across six pages).

Run once from the repository's root; the file it writes is kept with the other test files."""
import struct

SRC, DST = 'tests/data/access/az1.mdb', 'tests/data/access/az1_memo.mdb'
PG = 4096
TDEF, ROWS = 27, 32          # Articoli's definition page and its data page
DESCR_ENTRY = 150            # Descrizione's 25-byte column entry on the definition page
LONG_ROW = 0                 # R-PINZA-180

data = bytearray(open(SRC, 'rb').read())
assert len(data) % PG == 0
entry = TDEF * PG + DESCR_ENTRY
assert data[entry] == 0x0A
data[entry] = 0x0C                                   # Testo -> Memo
struct.pack_into('<H', data, entry + 23, 0)          # a memo records no size

long_text = ('Pinza universale 180 mm, acciaio al cromo-vanadio, impugnatura bicomponente; '
             'è adatta a tagliare e piegare fili fino a 2,5 mm. ')
long_text = (long_text * (12000 // len(long_text) + 1))[:12000]


class LvalPage:
    def __init__(self):
        self.rows = []

    def add(self, payload):
        self.rows.append(bytes(payload))
        return len(self.rows) - 1

    def bytes(self):
        p = bytearray(PG)
        p[0], p[1] = 0x01, 0x01
        p[4:8] = b'LVAL'
        struct.pack_into('<H', p, 12, len(self.rows))
        end = PG
        for i, r in enumerate(self.rows):
            end -= len(r)
            p[end:end + len(r)] = r
            struct.pack_into('<H', p, 14 + 2 * i, end)
        free = end - (14 + 2 * len(self.rows))
        assert free >= 0
        struct.pack_into('<H', p, 2, free)
        return p


pages = []
first_new = len(data) // PG
short_page = LvalPage()
pages.append(short_page)

page = data[ROWS * PG:(ROWS + 1) * PG]
nrows = struct.unpack_from('<H', page, 12)[0]
for r in range(nrows):
    start = struct.unpack_from('<H', page, 14 + 2 * r)[0] & 0x1FFF
    end = PG if r == 0 else struct.unpack_from('<H', page, 14 + 2 * (r - 1))[0] & 0x1FFF
    last = end - 1
    ncols = struct.unpack_from('<H', page, start)[0]
    mask = (ncols + 7) // 8
    nvar = struct.unpack_from('<H', page, last - mask - 1)[0]
    offs = [struct.unpack_from('<H', page, last - mask - 3 - 2 * i)[0] for i in range(nvar + 1)]
    assert nvar == 2
    vstart, vend = start + offs[1], start + offs[2]
    value = bytes(page[vstart:vend])
    if not value:
        continue                                      # Null stays Null
    assert len(value) >= 12
    if r == LONG_ROW:
        payload = long_text.encode('utf-16-le')
        chunks = [payload[i:i + 4000] for i in range(0, len(payload), 4000)]
        chain = [LvalPage() for _ in chunks]
        base = first_new + len(pages)
        pages.extend(chain)
        for i, chunk in enumerate(chunks):
            nxt = ((base + i + 1) << 8) if i + 1 < len(chunks) else 0
            chain[i].add(struct.pack('<I', nxt) + chunk)
        header = struct.pack('<III', len(payload), base << 8, 0)
    else:
        row = short_page.add(value)
        header = struct.pack('<III', 0x40000000 | len(value), (first_new << 8) | row, 0)
    page[vstart:vstart + 12] = header
    page[vstart + 12:vend] = bytes(vend - vstart - 12)  # the rest of the old text, unused
    struct.pack_into('<H', page, last - mask - 3 - 4, offs[1] + 12)

data[ROWS * PG:(ROWS + 1) * PG] = page
for p in pages:
    data += p.bytes()
open(DST, 'wb').write(data)
print(DST, len(data), 'bytes')
