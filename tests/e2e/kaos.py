#!/usr/bin/env python3
"""Chaos run: clients that give up at every stage of a request, against the built program.

Usage: kaos.py PROGRAM [--sure SECONDS] [--tohum N]
PROGRAM is the native program or the .exe (run under Wine, see ortak.py). For SECONDS (default 5)
bursts of clients go at it, each leaving at one stage: before the accept, in the request line, in
the header, in a body, before the reply, in the middle of a file or of a search answer (and under
Wine in an upload to the removable drive E:), each with a reset (SO_LINGER 0) or an orderly close.
After each burst an ordinary search must be answered; at the end, after a moment to settle, the
program's descriptors (under Wine the wineserver's too) must be back where they were after warm-up,
no upload may be left on E:, the log must not say the server stopped, and the program must quit
with exit code 0. Exit status 0 when all of this held.
"""
import argparse
import collections
import os
import random
import socket
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ortak import (KOKEN, AramaSunucusu, Calistirici, bekle_dinlesin, birak, bos_port, cevap_oku,  # noqa: E402
                   tanitici_sinirini_kaldir)

MIB = 1024 * 1024


class Kaos:
    def __init__(self, program, tohum):
        self.rastgele = random.Random(tohum)
        self.calistirici = Calistirici(program)
        self.wine = self.calistirici.wine
        self.arama = AramaSunucusu()
        self.kok = tempfile.TemporaryDirectory()
        with open(os.path.join(self.kok.name, "buyuk.nc"), "wb") as f:
            f.write(os.urandom(8 * MIB))
        self.port = bos_port()
        self.host = f"127.0.0.1:{self.port}"
        self.calistirici.temizle()
        self.calistirici.ayar_yaz({"dinle": self.host, "everything": f"http://127.0.0.1:{self.arama.port}/ara",
                                   "izinliKoken": KOKEN, "kokler": [self.calistirici.yol(self.kok.name)],
                                   "windowsAcilis": False})
        if self.wine:
            for ad in os.listdir(self.calistirici.usb):
                os.remove(os.path.join(self.calistirici.usb, ad))
        self.islem = self.calistirici.baslat()
        if not bekle_dinlesin(self.port):
            raise RuntimeError("the program did not start listening: " + self.islem.log())
        yol = self.calistirici.yol(os.path.join(self.kok.name, "buyuk.nc"))
        self.dosya = "/dosya?yol=" + urllib.parse.quote(yol, safe="")
        self.asamalar = [self.kabulden_once, self.istek_satirinda, self.basliginda, self.govdesinde,
                         self.cevaptan_once, self.dosyanin_ortasinda, self.arama_cevabinin_ortasinda]
        if self.wine:
            self.asamalar.append(self.yuklemenin_ortasinda)

    def kapat(self):
        self.calistirici.kapat()
        self.arama.kapat()
        self.kok.cleanup()

    def baglan(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def istek(self, yol, ek=""):
        return f"GET {yol} HTTP/1.1\r\nHost: {self.host}\r\nOrigin: {KOKEN}\r\n{ek}\r\n".encode()

    # The stages: each sends what it needs, then leaves.

    def kabulden_once(self, s):
        pass

    def istek_satirinda(self, s):
        s.sendall(b"GET /?search=ka")

    def basliginda(self, s):
        s.sendall(self.istek("/?search=kaos")[:-20])

    def govdesinde(self, s):
        s.sendall(f"POST /usb/sil HTTP/1.1\r\nHost: {self.host}\r\nContent-Length: 4096\r\n\r\n".encode()
                  + b'{"surucu": "E:", "dosyalar": ["' + b"A" * 500)

    def cevaptan_once(self, s):
        s.sendall(self.istek("/?search=kaos"))

    def dosyanin_ortasinda(self, s):
        s.sendall(self.istek(self.dosya))
        s.recv(65536)

    def arama_cevabinin_ortasinda(self, s):
        # The stand-in sends 256 KiB of this answer, then breaks off itself.
        s.sendall(self.istek("/?search=kes"))
        s.recv(65536)

    def yuklemenin_ortasinda(self, s):
        s.sendall(f"POST /usb/yaz?surucu=E:&ad=kaos HTTP/1.1\r\nHost: {self.host}\r\nContent-Length: {MIB}\r\n\r\n"
                  .encode() + b"G1 X1\n" * 40000)

    def siradan_arama(self):
        with self.baglan() as s:
            s.sendall(self.istek("/?search=siradan"))
            return cevap_oku(s)[0]

    def isit(self):
        # Threads that stay for the life of the process (the resolver's, the blocking pool's) and
        # the first use of each path come before the measurement.
        for asama in self.asamalar:
            for sifirlayarak in (True, False):
                s = self.baglan()
                try:
                    asama(s)
                finally:
                    birak(s, sifirlayarak)
        if self.siradan_arama() != 200:
            raise AssertionError("no answer after warm-up")

    def calistir(self, sure):
        try:
            self.isit()
        except (OSError, AssertionError) as h:
            return [f"warm-up: {h!r}; log: {self.islem.log()[-1000:]}"]
        once = self.islem.sakin_olcum()
        sayilar = collections.Counter()
        hatalar = []
        patlama = 0
        son = time.monotonic() + sure
        while time.monotonic() < son:
            for _ in range(30):
                asama = self.rastgele.choice(self.asamalar)
                sifirlayarak = self.rastgele.random() < 0.5
                s = self.baglan()
                try:
                    asama(s)
                except OSError:
                    # The server may close first (a full header it refused, an upload it answered).
                    pass
                finally:
                    birak(s, sifirlayarak)
                sayilar[(asama.__name__, "RST" if sifirlayarak else "FIN")] += 1
            patlama += 1
            try:
                durum = self.siradan_arama()
            except OSError as h:
                durum = repr(h)
            if durum != 200:
                hatalar.append(f"burst {patlama}: an ordinary search got {durum}")
                break
        sonra = self.islem.durulunca(once, sure=30)
        for anahtar in ("tanitici", "wineserver"):
            if anahtar in once and sonra[anahtar] > once[anahtar]:
                hatalar.append(f"{anahtar}: {once[anahtar]} before, {sonra[anahtar]} after settling")
        if self.wine and os.listdir(self.calistirici.usb):
            hatalar.append(f"left on E: {os.listdir(self.calistirici.usb)}")
        log = self.islem.log()
        if "sunucu durdu" in log or "beklenmeyen" in log:
            hatalar.append("log: " + log[-2000:])
        if self.islem.poll() is not None:
            hatalar.append(f"the program ended with {self.islem.poll()}")
        else:
            kod, _ = self.islem.durdur()
            if kod != 0:
                hatalar.append(f"exit code {kod}")
        print(f"kaos: {sum(sayilar.values())} clients in {patlama} bursts over {sure:g} s; "
              f"before {once}, after {sonra}")
        for (ad, tur), n in sorted(sayilar.items()):
            print(f"  {ad:28} {tur}  {n}")
        return hatalar


def main():
    ayristirici = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ayristirici.add_argument("program")
    ayristirici.add_argument("--sure", type=float, default=5.0, help="seconds of chaos (default 5)")
    ayristirici.add_argument("--tohum", type=int, default=None, help="random seed (default: a new one)")
    secenek = ayristirici.parse_args()
    tohum = secenek.tohum if secenek.tohum is not None else random.randrange(1 << 30)
    print(f"kaos: {secenek.program}, seed {tohum}")
    tanitici_sinirini_kaldir()
    kaos = Kaos(secenek.program, tohum)
    try:
        hatalar = kaos.calistir(secenek.sure)
    finally:
        kaos.kapat()
    for hata in hatalar:
        print("FAIL: " + hata)
    return 1 if hatalar else 0


if __name__ == "__main__":
    sys.exit(main())
