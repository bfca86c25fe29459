#!/usr/bin/env python3
"""Draws the tray icon and writes assets/tray.ico.

Usage: scripts/tray-ikon.py [output.ico] [--onizleme preview.png]

The picture: a rounded square in a strong blue holding a white program sheet with a folded
corner, the letters "NC" and an orange tool path that ends at the cutter. The small sizes are laid
out on their own pixel grids, and the 16-pixel one uses hand-set letters, so that they stay sharp
in the tray.

The file holds ten images, in this order: 256x256 32-bit as PNG; 48, 32 and 16 pixels at 4 bits
(16 colours); the same sizes at 8 bits (256 colours); the same sizes at 32 bits with alpha. The
nine small ones are DIBs: BITMAPINFOHEADER with doubled height, palette, XOR bitmap, 1-bit AND
mask. Shapes are supersampled; the palette images use fixed palettes and are transparent through
the AND mask. The output is the same bytes on every run (no time, no randomness).

--onizleme reads the written file back and draws every image, enlarged, over a light and a dark
background into a PNG, to look at what Windows will show.

Python 3 standard library only.
"""

import math
import pathlib
import struct
import sys
import zlib

KOK = pathlib.Path(__file__).resolve().parent.parent
VARSAYILAN_CIKTI = KOK / "assets" / "tray.ico"


def hex_renk(metin):
    return tuple(int(metin[i:i + 2], 16) for i in (1, 3, 5))


MAVI_UST = hex_renk("#2C7BE5")
MAVI_ALT = hex_renk("#1149A6")
KOYU_MAVI = hex_renk("#0B3478")
BEYAZ = hex_renk("#FFFFFF")
KIVRIM = hex_renk("#B9D0F0")
GOLGE = hex_renk("#0D3F8F")
LACIVERT = hex_renk("#123B80")
TURUNCU = hex_renk("#FF8A00")
KOYU_TURUNCU = hex_renk("#D35400")


# --- shapes: each answers whether a point (in pixels) lies inside, and gives its bounding box ---

class Yuvarlak:
    """Rounded rectangle."""

    def __init__(self, x0, y0, x1, y1, r):
        self.x0, self.y0, self.x1, self.y1, self.r = x0, y0, x1, y1, r
        self.kutu = (x0, y0, x1, y1)

    def icindeMi(self, x, y):
        r = self.r
        dx = max(self.x0 + r - x, 0.0, x - (self.x1 - r))
        dy = max(self.y0 + r - y, 0.0, y - (self.y1 - r))
        return dx * dx + dy * dy <= r * r


class Cokgen:
    """Convex polygon, corners in clockwise order on screen (y grows downwards)."""

    def __init__(self, noktalar):
        self.noktalar = noktalar
        xs = [p[0] for p in noktalar]
        ys = [p[1] for p in noktalar]
        self.kutu = (min(xs), min(ys), max(xs), max(ys))
        self.kenarlar = list(zip(noktalar, noktalar[1:] + noktalar[:1]))

    def icindeMi(self, x, y):
        for (ax, ay), (bx, by) in self.kenarlar:
            if (bx - ax) * (y - ay) - (by - ay) * (x - ax) < 0:
                return False
        return True


class Cizgi:
    """Polyline of the given width with round ends and joins."""

    def __init__(self, noktalar, kalinlik):
        self.yaricap2 = (kalinlik / 2) ** 2
        self.parcalar = list(zip(noktalar, noktalar[1:]))
        k = kalinlik / 2
        xs = [p[0] for p in noktalar]
        ys = [p[1] for p in noktalar]
        self.kutu = (min(xs) - k, min(ys) - k, max(xs) + k, max(ys) + k)

    def icindeMi(self, x, y):
        for (ax, ay), (bx, by) in self.parcalar:
            vx, vy = bx - ax, by - ay
            t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)
            t = min(1.0, max(0.0, t))
            dx, dy = x - ax - t * vx, y - ay - t * vy
            if dx * dx + dy * dy <= self.yaricap2:
                return True
        return False


class Daire:
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r2 = cx, cy, r * r
        self.kutu = (cx - r, cy - r, cx + r, cy + r)

    def icindeMi(self, x, y):
        return (x - self.cx) ** 2 + (y - self.cy) ** 2 <= self.r2


class Yay:
    """Ring between two radii, open on the right by the given half angle (the letter C)."""

    def __init__(self, cx, cy, ic, dis, acik_yari_aci):
        self.cx, self.cy = cx, cy
        self.ic2, self.dis2 = ic * ic, dis * dis
        self.kos = math.cos(math.radians(acik_yari_aci))
        self.kutu = (cx - dis, cy - dis, cx + dis, cy + dis)

    def icindeMi(self, x, y):
        dx, dy = x - self.cx, y - self.cy
        d2 = dx * dx + dy * dy
        if d2 < self.ic2 or d2 > self.dis2:
            return False
        return dx < self.kos * math.sqrt(d2)


class PikselResmi:
    """Whole pixels marked "#" in rows of text, the top-left one at (x, y): drawn without blur."""

    def __init__(self, x, y, satirlar):
        self.x, self.y = x, y
        self.dolu = {(sx, sy) for sy, satir in enumerate(satirlar)
                     for sx, c in enumerate(satir) if c == "#"}
        self.kutu = (x, y, x + max(len(s) for s in satirlar), y + len(satirlar))

    def icindeMi(self, x, y):
        return (math.floor(x) - self.x, math.floor(y) - self.y) in self.dolu


class Dikdortgen(Cokgen):
    def __init__(self, x0, y0, x1, y1):
        super().__init__([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


# --- the picture, per size ---

def dikey_gecis(ust, alt, y0, y1):
    def renk(_x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(u + (a - u) * t for u, a in zip(ust, alt))
    return renk


def sahne(boyut):
    """Layers (shape, colour), bottom first, in pixel coordinates of a boyut x boyut image.

    The three small sizes are laid out on whole pixels so that edges fall on pixel borders."""
    if boyut == 16:
        return [
            (Yuvarlak(0, 0, 16, 16, 3.2), dikey_gecis(MAVI_UST, MAVI_ALT, 0, 16)),
            (Cokgen([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)]), BEYAZ),
            (Cokgen([(10, 1), (13, 4), (10, 4)]), KIVRIM),
            (PikselResmi(4, 5, ["#..#..##",
                                "##.#.#..",
                                "#.##.#..",
                                "#..#.#..",
                                "#..#..##"]), LACIVERT),
            (PikselResmi(4, 11, [".##..##.",
                                 "#..##..#"]), TURUNCU),
        ]
    if boyut in (32, 48):
        # Straight edges on whole pixels; only the diagonals and curves are blended.
        if boyut == 32:
            kose, sayfa, kivrim, harf, yol, kalem = (
                6, (7, 2, 25, 30), 6, (8, 10, 8, 2, 6), [(10, 25), (13.5, 20), (17, 25), (21, 20.5)],
                2.6)
        else:
            kose, sayfa, kivrim, harf, yol, kalem = (
                9, (11, 3, 37, 45), 9, (12, 15, 12, 3, 9),
                [(15, 38), (20, 30.5), (25, 38), (31, 31)], 3.8)
        x0, y0, x1, y1 = sayfa
        return [
            (Yuvarlak(0, 0, boyut, boyut, kose), dikey_gecis(MAVI_UST, MAVI_ALT, 0, boyut)),
            (Cokgen([(x0, y0), (x1 - kivrim, y0), (x1, y0 + kivrim), (x1, y1), (x0, y1)]), BEYAZ),
            (Cokgen([(x1 - kivrim, y0), (x1, y0 + kivrim), (x1 - kivrim, y0 + kivrim)]), KIVRIM),
            *harfler_nc(*harf),
            (Cizgi(yol, kalem), TURUNCU),
        ]
    s = boyut / 256
    return [
        (Yuvarlak(4 * s, 4 * s, 252 * s, 252 * s, 52 * s), dikey_gecis(MAVI_UST, MAVI_ALT, 4 * s, 252 * s)),
        # A darker copy of the sheet, offset, as its shadow: worth drawing only at this size.
        (Cokgen([(64 * s, 28 * s), (160 * s, 28 * s), (208 * s, 76 * s), (208 * s, 240 * s),
                 (64 * s, 240 * s)]), GOLGE),
        (Cokgen([(52 * s, 20 * s), (150 * s, 20 * s), (200 * s, 70 * s), (200 * s, 232 * s),
                 (52 * s, 232 * s)]), BEYAZ),
        (Cokgen([(150 * s, 20 * s), (200 * s, 70 * s), (150 * s, 70 * s)]), KIVRIM),
        *harfler_nc(74 * s, 78 * s, 68 * s, 17 * s, 49 * s),
        (Cizgi([(78 * s, 200 * s), (106 * s, 162 * s), (134 * s, 200 * s), (162 * s, 162 * s),
                (174 * s, 178 * s)], 17 * s), TURUNCU),
        (Daire(174 * s, 178 * s, 15 * s), KOYU_TURUNCU),
        (Daire(174 * s, 178 * s, 6 * s), BEYAZ),
    ]


def harfler_nc(x, y, yukseklik, kalinlik, genislik):
    """The letters N (genislik wide) and C, yukseklik tall, with their top-left corner at (x, y)."""
    h, k, g = yukseklik, kalinlik, genislik
    n = [
        (Dikdortgen(x, y, x + k, y + h), LACIVERT),
        (Dikdortgen(x + g - k, y, x + g, y + h), LACIVERT),
        (Cokgen([(x, y), (x + k, y), (x + g, y + h), (x + g - k, y + h)]), LACIVERT),
    ]
    cx = x + g + max(1, h * 0.12) + h / 2
    c = [(Yay(cx, y + h / 2, h / 2 - k, h / 2, 40), LACIVERT)]
    return n + c


def ciz(boyut, adim):
    """Renders the picture with adim x adim samples per pixel; gives rows of (r, g, b, a) bytes."""
    katmanlar = list(reversed(sahne(boyut)))
    ornekler = [(i + 0.5) / adim for i in range(adim)]
    n = adim * adim
    satirlar = []
    for py in range(boyut):
        satir = []
        for px in range(boyut):
            ilgili = [(sekil, renk) for sekil, renk in katmanlar
                      if sekil.kutu[0] <= px + 1 and px <= sekil.kutu[2]
                      and sekil.kutu[1] <= py + 1 and py <= sekil.kutu[3]]
            tr = tg = tb = 0.0
            kapli = 0
            for oy in ornekler:
                y = py + oy
                for ox in ornekler:
                    x = px + ox
                    for sekil, renk in ilgili:
                        if sekil.icindeMi(x, y):
                            r, g, b = renk(x, y) if callable(renk) else renk
                            tr += r
                            tg += g
                            tb += b
                            kapli += 1
                            break
            if kapli == 0:
                satir.append((0, 0, 0, 0))
            else:
                satir.append((round(tr / kapli), round(tg / kapli), round(tb / kapli),
                              round(255 * kapli / n)))
        satirlar.append(satir)
    return satirlar


# --- palettes ---

def karisim(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


# Index 0 is black: a transparent pixel's XOR colour, so AND then XOR leaves the screen as it was.
PALET_16 = [
    (0, 0, 0), BEYAZ, MAVI_UST, karisim(MAVI_UST, MAVI_ALT, 0.25), karisim(MAVI_UST, MAVI_ALT, 0.5),
    karisim(MAVI_UST, MAVI_ALT, 0.75), MAVI_ALT, KIVRIM, karisim(MAVI_UST, BEYAZ, 0.5), LACIVERT,
    karisim(LACIVERT, BEYAZ, 0.5), TURUNCU, KOYU_TURUNCU, karisim(TURUNCU, BEYAZ, 0.5),
    karisim(TURUNCU, MAVI_ALT, 0.5), karisim(KIVRIM, BEYAZ, 0.5),
]


def palet_256():
    """The 16 colours above, blends between the colours that meet at edges, then a colour cube."""
    renkler = list(PALET_16)

    def ekle(renk):
        if renk not in renkler and len(renkler) < 256:
            renkler.append(renk)

    gecis = [karisim(MAVI_UST, MAVI_ALT, i / 31) for i in range(32)]
    for renk in gecis:
        ekle(renk)
    for ton in gecis[::4] + [MAVI_ALT, KOYU_MAVI, GOLGE]:
        for i in range(1, 12):
            ekle(karisim(ton, BEYAZ, i / 12))
    for a, b in [(LACIVERT, BEYAZ), (TURUNCU, BEYAZ), (TURUNCU, LACIVERT), (KIVRIM, BEYAZ),
                 (KIVRIM, LACIVERT), (KOYU_TURUNCU, TURUNCU), (KOYU_TURUNCU, BEYAZ),
                 (TURUNCU, MAVI_ALT)]:
        for i in range(1, 12):
            ekle(karisim(a, b, i / 12))
    for r in range(0, 256, 51):
        for g in range(0, 256, 51):
            for b in range(0, 256, 51):
                ekle((r, g, b))
    i = 0
    while len(renkler) < 256:
        ekle((i, i, i))
        i += 1
    return renkler


PALET_256 = palet_256()


def en_yakin(palet, renk, onbellek):
    if renk in onbellek:
        return onbellek[renk]
    r, g, b = renk
    # Index 0 is kept for transparent pixels; black is never needed in the picture.
    en_iyi = min(range(1, len(palet)),
                 key=lambda i: (2 * (palet[i][0] - r) ** 2 + 4 * (palet[i][1] - g) ** 2
                                + 3 * (palet[i][2] - b) ** 2, i))
    onbellek[renk] = en_iyi
    return en_iyi


# --- encoders ---

def png(satirlar):
    """RGBA rows as a PNG: one IDAT, no filters, no time or text chunks."""
    genislik, yukseklik = len(satirlar[0]), len(satirlar)
    ham = b"".join(b"\0" + bytes(v for p in satir for v in p) for satir in satirlar)

    def parca(tur, veri):
        return (struct.pack(">I", len(veri)) + tur + veri
                + struct.pack(">I", zlib.crc32(tur + veri) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + parca(b"IHDR", struct.pack(">IIBBBBB", genislik, yukseklik, 8, 6, 0, 0, 0))
            + parca(b"IDAT", zlib.compress(ham, 9))
            + parca(b"IEND", b""))


def saydamMi(piksel):
    # The AND mask can only be all or nothing: a pixel at least half covered counts as drawn.
    return piksel[3] < 128


def dib(satirlar, bit):
    boyut = len(satirlar)
    xor_satir = (boyut * bit + 31) // 32 * 4
    and_satir = (boyut + 31) // 32 * 4
    palet = {4: PALET_16, 8: PALET_256}.get(bit, [])
    onbellek = {}
    xor = bytearray()
    maske = bytearray()
    for satir in reversed(satirlar):  # DIBs are stored bottom-up
        if bit == 32:
            veri = bytearray()
            for r, g, b, a in satir:
                veri += bytes((b, g, r, a))
        else:
            indeksler = [0 if saydamMi(p) else en_yakin(palet, p[:3], onbellek) for p in satir]
            if bit == 8:
                veri = bytearray(indeksler)
            else:
                veri = bytearray((indeksler[i] << 4) | indeksler[i + 1]
                                 for i in range(0, boyut, 2))
        xor += veri + bytes(xor_satir - len(veri))
        bitler = bytearray(and_satir)
        for x, p in enumerate(satir):
            if saydamMi(p):
                bitler[x // 8] |= 0x80 >> (x % 8)
        maske += bitler
    baslik = struct.pack("<IiiHHIIiiII", 40, boyut, 2 * boyut, 1, bit, 0,
                         len(xor) + len(maske), 0, 0, len(palet), 0)
    renkler = b"".join(bytes((b, g, r, 0)) for r, g, b in palet)
    return baslik + renkler + bytes(xor) + bytes(maske)


def ico(resimler):
    """resimler: (size, bit count, bytes) in file order."""
    dizin = struct.pack("<HHH", 0, 1, len(resimler))
    konum = 6 + 16 * len(resimler)
    veri = b""
    for boyut, bit, bayt in resimler:
        kenar = 0 if boyut >= 256 else boyut
        renk_sayisi = 16 if bit == 4 else 0
        dizin += struct.pack("<BBBBHHII", kenar, kenar, renk_sayisi, 0, 1, bit, len(bayt), konum)
        konum += len(bayt)
        veri += bayt
    return dizin + veri


def ikon_dosyasi():
    kucukler = {boyut: ciz(boyut, 8) for boyut in (48, 32, 16)}
    resimler = [(256, 32, png(ciz(256, 4)))]
    for bit in (4, 8, 32):
        for boyut in (48, 32, 16):
            resimler.append((boyut, bit, dib(kucukler[boyut], bit)))
    return ico(resimler)


# --- preview: read the file back as Windows would and lay the images out side by side ---

def png_oku(bayt):
    konum, idat, boyut = 8, b"", 0  # only what png() writes: RGBA, filter 0
    while konum < len(bayt):
        uzunluk, tur = struct.unpack(">I4s", bayt[konum:konum + 8])
        veri = bayt[konum + 8:konum + 8 + uzunluk]
        if tur == b"IHDR":
            boyut = struct.unpack(">I", veri[:4])[0]
        elif tur == b"IDAT":
            idat += veri
        konum += 12 + uzunluk
    ham = zlib.decompress(idat)
    adim = 1 + 4 * boyut
    return [[tuple(ham[y * adim + 1 + 4 * x:y * adim + 5 + 4 * x]) for x in range(boyut)]
            for y in range(boyut)]


def dib_oku(bayt, uzerine):
    """Pixels of a DIB entry drawn over the background colour uzerine (AND, then XOR)."""
    _, genislik, yukseklik, _, bit = struct.unpack("<IiiHH", bayt[:16])
    boyut = genislik
    palet_sayisi = {4: 16, 8: 256}.get(bit, 0)
    palet = [tuple(bayt[40 + 4 * i:43 + 4 * i][::-1]) for i in range(palet_sayisi)]
    xor_satir = (boyut * bit + 31) // 32 * 4
    and_satir = (boyut + 31) // 32 * 4
    xor_bas = 40 + 4 * palet_sayisi
    and_bas = xor_bas + xor_satir * boyut
    satirlar = []
    for y in range(boyut):
        sy = boyut - 1 - y
        satir = []
        for x in range(boyut):
            maske = bayt[and_bas + sy * and_satir + x // 8] & (0x80 >> (x % 8))
            k = xor_bas + sy * xor_satir
            if bit == 32:
                b, g, r, a = bayt[k + 4 * x:k + 4 * x + 4]
                satir.append(karisim(uzerine, (r, g, b), a / 255))
                continue
            if bit == 8:
                indeks = bayt[k + x]
            else:
                ikili = bayt[k + x // 2]
                indeks = ikili >> 4 if x % 2 == 0 else ikili & 15
            zemin = uzerine if maske else (0, 0, 0)
            satir.append(tuple(z ^ c for z, c in zip(zemin, palet[indeks])))
        satirlar.append(satir)
    return satirlar


def onizleme(ico_bayt, hedef):
    sayi = struct.unpack("<H", ico_bayt[4:6])[0]
    girdiler = [struct.unpack("<BBBBHHII", ico_bayt[6 + 16 * i:22 + 16 * i]) for i in range(sayi)]
    zeminler = [(243, 243, 243), (32, 32, 32)]  # light and dark taskbar
    olcek = 6
    bosluk = 8
    # One row for the PNG, then one per bit depth: each image at 1x, then enlarged, per background.
    satirlar = {}
    for _, _, _, _, _, bit, uzunluk, konum in girdiler:
        veri = ico_bayt[konum:konum + uzunluk]
        anahtar = "png" if veri[:8] == b"\x89PNG\r\n\x1a\n" else bit
        satirlar.setdefault(anahtar, []).append(veri)
    seritler = []
    for anahtar, verilar in satirlar.items():
        serit = []
        for zemin in zeminler:
            if anahtar == "png":
                for veri in verilar:
                    serit.append(([[karisim(zemin, p[:3], p[3] / 255) for p in satir]
                                   for satir in png_oku(veri)], 1))
                continue
            resimler = [dib_oku(veri, zemin) for veri in sorted(verilar, key=len)]
            serit += [(r, 1) for r in resimler] + [(r, olcek) for r in resimler]
        seritler.append(serit)
    genislik = max(sum(len(p) * o + bosluk for p, o in serit) for serit in seritler) + bosluk
    yukseklik = sum(max(len(p) * o for p, o in serit) + bosluk for serit in seritler) + bosluk
    tuval = [[(128, 128, 128, 255)] * genislik for _ in range(yukseklik)]
    y0 = bosluk
    for serit in seritler:
        x0 = bosluk
        for piksel, o in serit:
            boyut = len(piksel)
            for y in range(boyut * o):
                for x in range(boyut * o):
                    tuval[y0 + y][x0 + x] = (*piksel[y // o][x // o], 255)
            x0 += boyut * o + bosluk
        y0 += max(len(p) * o for p, o in serit) + bosluk
    hedef.write_bytes(png(tuval))


def main(argv):
    argumanlar = list(argv)
    onizleme_yolu = None
    if "--onizleme" in argumanlar:
        i = argumanlar.index("--onizleme")
        onizleme_yolu = pathlib.Path(argumanlar[i + 1])
        del argumanlar[i:i + 2]
    cikti = pathlib.Path(argumanlar[0]) if argumanlar else VARSAYILAN_CIKTI
    bayt = ikon_dosyasi()
    cikti.write_bytes(bayt)
    print(f"{cikti}: {len(bayt)} bytes")
    if onizleme_yolu:
        onizleme(bayt, onizleme_yolu)
        print(f"{onizleme_yolu}: preview")


if __name__ == "__main__":
    main(sys.argv[1:])
