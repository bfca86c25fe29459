#!/usr/bin/env python3
"""Reliability of the built program over loopback, for the native program and for the Windows
program under Wine alike: connections reset before they are accepted, slow senders, ambiguous
framing, restarts under load and with readers that stopped reading, a search server that dies in
the middle of an answer, a thousand idle keep-alive connections, a big file to a reader that leaves
half-way, and (Wine) an upload to the removable drive that breaks off. Then (KotuIstemciler), against
a program with short limits: slow readers of a reply that ends its connection, a reader that stops,
and local processes that crowd the connection cap or hold the body budget.

Usage: guvenilirlik_test.py PROGRAM [CLASS[.TEST] ...]
PROGRAM is the native program or the .exe (run under Wine on a virtual display, see ortak.py). It
is started once for each class with that class's settings; the search server is a stand-in in this
process. Only loopback ports are used.
"""
import http.client
import json
import os
import re
import selectors
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from ortak import (AYAR_ADRESI, KOKEN, AramaSunucusu, Calistirici, bekle, bekle_dinlesin, birak, bos_mu, bos_port,
                   cerceve_tablosu, cevap_oku, dinliyor_mu, ham_cevap, sifirla, sonuna_kadar_oku,
                   tanitici_sinirini_kaldir)

PROGRAM = None
MIB = 1024 * 1024
# The program's connection cap where descriptors are plenty, and its body timeout in this suite.
BAGLANTI_TAVANI = 512
GOVDE_SURESI = 8.0


class Guvenilirlik(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A thousand connections at once, and under Wine the wineserver holds each one's descriptor.
        tanitici_sinirini_kaldir()
        cls.calistirici = Calistirici(PROGRAM)
        cls.addClassCleanup(cls.calistirici.kapat)
        # A body that brings nothing for this long ends its request (60 s in the product; builds
        # with the tests read the variable).
        cls.calistirici.ortam["SENVAR_DENEME_GOVDE_SURESI_MS"] = str(int(GOVDE_SURESI * 1000))
        cls.wine = cls.calistirici.wine
        cls.arama = AramaSunucusu()
        cls.addClassCleanup(cls.arama.kapat)
        kok = tempfile.TemporaryDirectory()
        cls.addClassCleanup(kok.cleanup)
        cls.kok = kok.name
        cls.buyuk = os.path.join(cls.kok, "buyuk.nc")
        with open(cls.buyuk, "wb") as f:
            blok = os.urandom(MIB)
            for i in range(64):
                f.write(bytes([i]) + blok[1:])
        with open(os.path.join(cls.kok, "kucuk.nc"), "wb") as f:
            f.write(b"G0 X0 Y0\n" * 100)
        cls.port = bos_port()
        cls.ayarlar = {"dinle": f"127.0.0.1:{cls.port}", "everything": f"http://127.0.0.1:{cls.arama.port}/ara",
                       "izinliKoken": KOKEN, "kokler": [cls.calistirici.yol(cls.kok)], "windowsAcilis": False}
        cls.calistirici.temizle()
        cls.calistirici.ayar_yaz(cls.ayarlar)
        if cls.wine:
            for ad in os.listdir(cls.calistirici.usb):
                os.remove(os.path.join(cls.calistirici.usb, ad))
        cls.islem = cls.calistirici.baslat()
        if not bekle_dinlesin(cls.port):
            raise RuntimeError("the program did not start listening: " + cls.islem.log())

    def setUp(self):
        self.assertIsNone(self.islem.poll(), "the program has exited")

    def host(self, port=None):
        return f"127.0.0.1:{port or self.port}"

    def arama_yap(self, sorgu, port=None):
        """GET /?search=... with the allowed origin; gives status and the whole body."""
        b = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=10)
        try:
            b.request("GET", "/?search=" + sorgu, headers={"Origin": KOKEN})
            y = b.getresponse()
            return y.status, y.read()
        finally:
            b.close()

    def dosya_hedefi(self, ad):
        return "/dosya?yol=" + urllib.parse.quote(self.calistirici.yol(os.path.join(self.kok, ad)), safe="")

    def kucuk_dosya_durumu(self):
        b = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            b.request("GET", self.dosya_hedefi("kucuk.nc"))
            y = b.getresponse()
            y.read()
            return y.status
        finally:
            b.close()

    def hizmet_suruyor(self):
        """An ordinary search is answered and the server never stopped."""
        self.assertEqual(self.arama_yap("siradan")[0], 200)
        self.assertNotIn("sunucu durdu", self.islem.log())

    def isit(self):
        # The first search starts the resolver's thread, the first file or drive job the blocking
        # pool's threads; they stay for the life of the process, so measurements begin after them.
        self.assertEqual(self.arama_yap("isinma")[0], 200)
        self.assertEqual(self.kucuk_dosya_durumu(), 200)
        if self.wine:
            self.assertEqual(self.usb_nc()[0], 200)

    def usb_nc(self):
        b = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            b.request("GET", "/usb/nc?surucu=E:")
            y = b.getresponse()
            return y.status, y.read()
        finally:
            b.close()

    def taniticilar_geri_geldi(self, once, ne, islem=None):
        simdi = (islem or self.islem).durulunca(once)
        for anahtar in ("tanitici", "wineserver"):
            if anahtar in once:
                self.assertLessEqual(simdi[anahtar], once[anahtar], f"{ne}: {anahtar} {once} -> {simdi}")
        return simdi

    def test_kabulden_once_sifirlanan_baglantilar(self):
        # Windows and Wine report a connection reset before it was accepted as a failure of the
        # accept (Wine: ERROR_UNEXP_NET_ERR); Linux takes it off the queue silently. Either way the
        # next connection is served.
        onceki_log = len(self.islem.log_satirlari())
        baslangic = time.monotonic()
        for _ in range(12):
            for _ in range(25):
                s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
                sifirla(s)
                s.close()
            try:
                durum = self.arama_yap("patlamadan-sonra")[0]
            except OSError as h:
                durum = repr(h)
            self.assertEqual(durum, 200, self.islem.log()[-1000:])
        sure = time.monotonic() - baslangic
        satirlar = self.islem.log_satirlari()[onceki_log:]
        self.assertFalse([s for s in satirlar if "sunucu durdu" in s], satirlar)
        # Logged, a burst at most once a second.
        kabul = [s for s in satirlar if "bağlantı kabul edilemedi" in s]
        self.assertLessEqual(len(kabul), int(sure) + 2, kabul)

    def test_yavas_gondericiler_sinirda_kapanir_digerleri_cevaplanir(self):
        # Three hundred connections send a request's header a byte every quarter second, so that
        # it would take some 30 s; the server closes each at its 10 s limit. Meanwhile ordinary
        # searches go on being answered.
        istek = (f"GET /?search=yavas HTTP/1.1\r\nHost: {self.host()}\r\nOrigin: {KOKEN}\r\n"
                 f"Accept: application/json\r\n\r\n").encode()
        butun_baslik = len(istek) * 0.25
        secici = selectors.DefaultSelector()
        baglantilar = {}
        for _ in range(300):
            s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
            s.setblocking(False)
            baglantilar[s] = [time.monotonic(), 0, None]  # connected at, bytes sent, closed after
            secici.register(s, selectors.EVENT_READ)

        cevaplar = []
        durdur = threading.Event()

        def siradan_istekler():
            while not durdur.is_set():
                try:
                    cevaplar.append(self.arama_yap("hizli")[0])
                except OSError as h:
                    cevaplar.append(repr(h))
                time.sleep(0.25)

        yan = threading.Thread(target=siradan_istekler)
        yan.start()
        try:
            son = time.monotonic() + butun_baslik + 5
            gonderim = time.monotonic()
            while time.monotonic() < son and any(d[2] is None for d in baglantilar.values()):
                # A byte each quarter second, however often closes wake this loop: a connection
                # accepted late (its limit starts at the accept) must not catch up.
                if time.monotonic() >= gonderim:
                    gonderim += 0.25
                    for s, d in baglantilar.items():
                        if d[2] is None and d[1] < len(istek):
                            try:
                                s.send(istek[d[1]:d[1] + 1])
                                d[1] += 1
                            except (BlockingIOError, OSError):
                                pass
                for anahtar, _ in secici.select(timeout=max(0.0, gonderim - time.monotonic())):
                    s = anahtar.fileobj
                    d = baglantilar[s]
                    try:
                        veri = s.recv(4096)
                    except BlockingIOError:
                        continue
                    except OSError:
                        veri = b""
                    self.assertEqual(veri, b"", "a slow sender got an answer")
                    d[2] = time.monotonic() - d[0]
                    secici.unregister(s)
        finally:
            durdur.set()
            yan.join()
            for s in baglantilar:
                s.close()

        sureler = sorted(d[2] for d in baglantilar.values() if d[2] is not None)
        self.assertEqual(len(sureler), 300, "some slow senders were never closed")
        self.assertTrue(all(d[1] < len(istek) for d in baglantilar.values()))
        # Closed by the limit, not before it, and before the header could have ended. Under Wine on
        # a busy machine the closes trail the limit by seconds: each byte read and each expiry
        # passes through the wineserver.
        self.assertGreaterEqual(sureler[0], 9.0)
        self.assertLess(sureler[-1], butun_baslik, [round(x, 1) for x in sureler[::30]])
        self.assertGreaterEqual(len(cevaplar), 20)
        self.assertEqual(set(cevaplar), {200}, cevaplar)

    def test_istek_cerceveleri(self):
        """Framing that two readers could take differently (the way requests are smuggled past a
        proxy) is refused and ends the connection, the request behind it never answered; framing
        that is plain is read as such and the connection goes on."""
        host = self.host()
        sonraki, satirlar = cerceve_tablosu(host, "/?search=a", "/usb/sil")
        for istek, durum, kalir, govde in satirlar:
            with self.subTest(istek=istek[:90]):
                if durum is None:
                    # What the same body gets with a plain length.
                    durum = ham_cevap(self.port, (f"POST /usb/sil HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n"
                                                  f"Content-Length: {len(govde)}\r\n\r\n{govde}").encode())[0]
                with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                    s.sendall((istek + sonraki).encode())
                    s.shutdown(socket.SHUT_WR)
                    gelen = sonuna_kadar_oku(s)
                self.assertTrue(gelen.startswith(f"HTTP/1.1 {durum} ".encode()), gelen[:200])
                if kalir:
                    ikinci = gelen.find(b"HTTP/1.1 ", 1)
                    self.assertEqual(gelen[ikinci:ikinci + 13], b"HTTP/1.1 200 ", gelen[:400])
                else:
                    self.assertIn(b"\r\nConnection: close\r\n", gelen)
                    self.assertEqual(gelen.count(b"HTTP/1.1 "), 1, gelen[:400])
        # The server is unharmed.
        self.hizmet_suruyor()

    def yeniden_baslatilacak_program(self):
        """(runner, its running process, the port it serves, its settings token). Under Wine the
        suite's own program, whose token a second start brings out; natively only a first run tells
        the token, so a program of its own starts on the default address."""
        if self.wine:
            token = self.calistirici.ayar_tokeni()
            self.assertIsNotNone(token, "the running program opened no settings page")
            return self.calistirici, self.islem, self.port, token
        # No TIME_WAIT of an earlier program holds the address: the native program binds as
        # strictly as the Windows one.
        if not bekle(lambda: bos_mu(7777), 10):
            self.skipTest("127.0.0.1:7777 is in use on this machine")
        calistirici = Calistirici(PROGRAM)
        self.addCleanup(calistirici.kapat)
        islem = calistirici.baslat()
        self.assertTrue(bekle_dinlesin(7777))
        self.assertTrue(bekle(calistirici.acilan_adresler, 20), "a first run opened no settings page")
        return calistirici, islem, 7777, calistirici.ayar_tokeni()

    def kaydet_ve_bekle(self, port, token, yeni, yol):
        """Saves the suite's settings with the listen port `yeni` and the search path `yol` through
        the program on `port`, then waits until the new generation answers."""
        ayarlar = dict(self.ayarlar, dinle=f"127.0.0.1:{yeni}", everything=f"http://127.0.0.1:{self.arama.port}{yol}")
        baglanti = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        try:
            baglanti.request("POST", "/ayar/api/kaydet", body=json.dumps(ayarlar), headers={"X-Ayar-Token": token})
            y = baglanti.getresponse()
            govde = y.read()
        finally:
            baglanti.close()
        self.assertEqual(y.status, 200, govde)
        self.assertTrue(json.loads(govde)["ok"])

        def yeni_nesil_cevaplar():
            try:
                durum, g = self.arama_yap("nesil", yeni)
                return durum == 200 and json.loads(g)["hedef"] == yol + "?search=nesil"
            except OSError:
                return False

        self.assertTrue(bekle(yeni_nesil_cevaplar, 15, 0.05), f"{yeni} {yol}: the new settings do not serve")

    def test_yuk_altinda_yeniden_baslatmalar(self):
        calistirici, islem, port, token = self.yeniden_baslatilacak_program()
        a = self.port if self.wine else bos_port()
        b = bos_port()
        # Each save names its own search path, so that the generation serving shows in each answer.
        # The same address again and a move to another; the suite's own settings last.
        adimlar = [(b, "/ara1"), (b, "/ara2"), (a, "/ara3"), (b, "/ara4"), (a, "/ara5"), (a, "/ara")]

        hedef = [port]
        sonuclar = []
        durdur = threading.Event()

        def istemci():
            while not durdur.is_set():
                try:
                    sonuclar.append(self.arama_yap("yuk", hedef[0])[0])
                except OSError as h:
                    sonuclar.append(type(h).__name__)
                    time.sleep(0.02)

        # The clients begin once the first save is in force: a first run's own settings allow
        # another origin.
        istemciler = []
        try:
            for yeni, yol in adimlar:
                self.kaydet_ve_bekle(port, token, yeni, yol)
                if yeni != port:
                    self.assertTrue(bekle(lambda: not dinliyor_mu(port), 5), f"{port} still listens")
                port = hedef[0] = yeni
                if not istemciler:
                    istemciler = [threading.Thread(target=istemci) for _ in range(3)]
                    for t in istemciler:
                        t.start()
            # The address in force goes on answering, to every client.
            once = len(sonuclar)
            time.sleep(1)
        finally:
            durdur.set()
            for t in istemciler:
                t.join()
        self.assertEqual(set(sonuclar[once:]), {200}, sonuclar[once:])
        self.assertGreater(len(sonuclar) - once, 5)
        # Meanwhile a request was answered or its connection closed by a restart; never an error reply.
        self.assertEqual({s for s in sonuclar if isinstance(s, int)}, {200})
        self.assertEqual([self.arama_yap("son", port)[0] for _ in range(10)], [200] * 10)
        log = islem.log()
        self.assertNotIn("sunucu durdu", log)
        self.assertNotIn("yeniden kurulamadı", log)

    def test_yeniden_baslatma_okumayan_dosya_alicilarini_da_kapatir(self):
        # A restart closes every connection of the old server at once, also those whose reply waits
        # for a reader that stopped reading: their files are closed with them, while the readers
        # are still connected.
        calistirici, islem, port, token = self.yeniden_baslatilacak_program()
        if port != self.port:
            # A first run: the suite's settings (its roots above all) come first.
            yeni = bos_port()
            self.kaydet_ve_bekle(port, token, yeni, "/ara")
            port = yeni
        once = None
        okuyucular = []
        try:
            for i in range(6):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
                s.settimeout(20)
                s.connect(("127.0.0.1", port))
                s.sendall(f"GET {self.dosya_hedefi('buyuk.nc')} HTTP/1.1\r\nHost: {self.host(port)}\r\n\r\n".encode())
                self.assertTrue(s.recv(65536).startswith(b"HTTP/1.1 200 "))
                if i == 0:
                    # The first one brings up the blocking pool; the count begins once it has left.
                    birak(s, True)
                    once = islem.sakin_olcum()
                else:
                    okuyucular.append(s)
            self.kaydet_ve_bekle(port, token, port, "/ara")
            self.taniticilar_geri_geldi(once, "after the restart, the readers still connected", islem)
        finally:
            for s in okuyucular:
                s.close()

    def test_arama_sunucusu_cevap_ortasinda_olurse(self):
        # Cut after 256 KiB of the body, and cut before its first byte: either way the browser gets
        # the status and what came, then the connection ends without the reply's end (it is reset,
        # as a connection cut off is).
        for arama, en_az in (("kes", 1), ("baskes", 0)):
            with self.subTest(arama=arama):
                b = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
                try:
                    b.request("GET", "/?search=" + arama, headers={"Origin": KOKEN})
                    y = b.getresponse()
                    self.assertEqual(y.status, 200)
                    self.assertEqual(y.getheader("Content-Type"), "application/json; charset=utf-8")
                    kismi = b""
                    with self.assertRaises((http.client.IncompleteRead, ConnectionResetError)):
                        while True:
                            parca = y.read(65536)
                            if not parca:
                                break
                            kismi += parca
                    self.assertTrue(en_az <= len(kismi) <= 256 * 1024 and kismi == b"[" * len(kismi), len(kismi))
                finally:
                    b.close()
                durum, govde = self.arama_yap("sonraki")
                self.assertEqual(durum, 200)
                self.assertEqual(json.loads(govde), {"hedef": "/ara?search=sonraki"})

    def hepsine_sor(self, baglantilar, kapanabilir=False):
        """One search on each connection, fifty at a time in flight; each is answered and kept. With
        `kapanabilir`, a connection may instead have been closed unanswered (by the connection
        cap). Gives the connections answered."""
        istek = f"GET /?search=bosta HTTP/1.1\r\nHost: {self.host()}\r\nOrigin: {KOKEN}\r\n\r\n".encode()
        cevaplanan = []
        for i in range(0, len(baglantilar), 50):
            grup = baglantilar[i:i + 50]
            gonderilen = []
            for s in grup:
                try:
                    s.sendall(istek)
                    gonderilen.append(s)
                except OSError:
                    if not kapanabilir:
                        raise
            for s in gonderilen:
                try:
                    durum, basliklar, _, artan = cevap_oku(s)
                except (ConnectionError, OSError) as h:
                    if not kapanabilir or isinstance(h, TimeoutError):
                        raise
                    continue
                self.assertEqual((durum, basliklar.get("connection"), artan), (200, None, b""))
                cevaplanan.append(s)
        return cevaplanan

    def test_bin_bosta_baglanti(self):
        self.isit()
        once = self.islem.sakin_olcum()
        turlar = []
        for _ in range(3):
            baglantilar = []
            acikken = []
            try:
                for _ in range(1000):
                    baglantilar.append(socket.create_connection(("127.0.0.1", self.port), timeout=20))
                # Beyond the connection cap the longest-idle connections were closed to make room:
                # the newest are served, the others closed without an answer.
                self.islem.sakin_olcum()
                # Connections are accepted in order: once a newer client is answered, all 1,000
                # were accepted and the evictions are over, so none served below is closed later.
                self.assertEqual(self.arama_yap("kabul")[0], 200)
                kalan = self.hepsine_sor(baglantilar, kapanabilir=True)
                self.assertLessEqual(len(kalan), BAGLANTI_TAVANI)
                self.assertGreaterEqual(len(kalan), BAGLANTI_TAVANI - 60)
                self.assertIn(baglantilar[-1], kalan)
                self.assertNotIn(baglantilar[0], kalan)
                acikken.append(self.islem.olcum())
                # Idle a while, then each of those is served again, and so is a new client.
                time.sleep(2)
                self.hepsine_sor(kalan)
                self.assertEqual(self.arama_yap("tavanda")[0], 200)
                acikken.append(self.islem.olcum())
            finally:
                for s in baglantilar:
                    s.close()
            sonra = self.taniticilar_geri_geldi(once, "after 1,000 connections closed")
            turlar.append({"acik": acikken[-1]["rss"], "tavan": max(o["rss"] for o in acikken + [sonra]),
                           "sonra": sonra["rss"]})
        print(f"\n  1,000 idle connections (at most {BAGLANTI_TAVANI} kept): before {once}; RSS KiB per round {turlar}", file=sys.stderr)
        # The allocators keep what was freed (Wine's heap gives some back and takes it again in
        # steps of MiB), so memory need not come back to where it started. Under Wine a round has
        # ended up to 7 MiB above the one before, and seven rounds went 42, 45, 46, 47, 50, 49 and
        # 45 MiB: the heap's layout wanders, with nothing left behind. A connection's state left
        # behind would add its whole share of the open connections' memory in every round: the
        # third round must fit in what the second one reached, plus half the first round's share.
        pay = turlar[0]["tavan"] - once["rss"]
        ikinci, ucuncu = turlar[1], turlar[2]
        self.assertLessEqual(ucuncu["sonra"], ikinci["tavan"] + pay // 2, turlar)
        self.hizmet_suruyor()

    def test_buyuk_dosya_yarida_birakan_yavas_okuyucu(self):
        self.isit()
        once = self.islem.sakin_olcum()
        with open(self.buyuk, "rb") as f:
            bas = f.read(4 * MIB)
        for sifirlayarak in (True, False):
            with self.subTest(sifirlayarak=sifirlayarak):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
                s.settimeout(20)
                s.connect(("127.0.0.1", self.port))
                s.sendall(f"GET {self.dosya_hedefi('buyuk.nc')} HTTP/1.1\r\nHost: {self.host()}\r\n\r\n".encode())
                gelen = b""
                while b"\r\n\r\n" not in gelen:
                    parca = s.recv(65536)
                    self.assertTrue(parca, "the connection closed before the reply's header ended")
                    gelen += parca
                baslik, _, govde = gelen.partition(b"\r\n\r\n")
                self.assertTrue(baslik.startswith(b"HTTP/1.1 200 "), baslik)
                self.assertIn(f"Content-Length: {64 * MIB}".encode(), baslik)
                # A few MiB, slowly; others are served meanwhile.
                en_yuksek = 0
                while len(govde) < len(bas):
                    parca = s.recv(min(32 * 1024, len(bas) - len(govde)))
                    self.assertTrue(parca, f"the connection closed after {len(govde)} bytes of the body")
                    govde += parca
                    if len(govde) % MIB < 32 * 1024:
                        self.assertEqual(self.arama_yap("arada")[0], 200)
                        self.assertEqual(self.kucuk_dosya_durumu(), 200)
                        en_yuksek = max(en_yuksek, self.islem.olcum()["rss"])
                    time.sleep(0.002)
                self.assertTrue(govde == bas, "the file's first bytes differ")
                birak(s, sifirlayarak)
                self.taniticilar_geri_geldi(once, "after the reader left")
                # The file is sent a piece at a time, never held whole.
                self.assertLess(en_yuksek - once["rss"], 16 * 1024, (once, en_yuksek))
        self.hizmet_suruyor()

    def test_tanitici_sinirinda_bosta_baglantilar(self):
        # Under a descriptor limit of 256 the connection cap stays below it: 400 idle connections
        # never exhaust the descriptors, new clients are served, and nothing floods the log.
        if self.wine:
            self.skipTest("Windows has no descriptor limit of its own; Wine's is the wineserver's")
        calistirici = Calistirici(PROGRAM)
        self.addCleanup(calistirici.kapat)
        port = bos_port()
        calistirici.ayar_yaz(dict(self.ayarlar, dinle=f"127.0.0.1:{port}"))
        islem = calistirici.baslat(tanitici_siniri=256)
        self.assertTrue(bekle_dinlesin(port), islem.log())
        baglantilar = []
        try:
            for _ in range(400):
                baglantilar.append(socket.create_connection(("127.0.0.1", port), timeout=10))
            islem.sakin_olcum()
            self.assertLess(islem.olcum()["tanitici"], 256 - 32)
            for i in range(10):
                self.assertEqual(self.arama_yap(f"sinirda{i}", port)[0], 200)
            # The oldest were closed to make room, the newest still served.
            s = baglantilar[-1]
            s.sendall(f"GET /?search=son HTTP/1.1\r\nHost: {self.host(port)}\r\nOrigin: {KOKEN}\r\n\r\n".encode())
            self.assertEqual(cevap_oku(s)[0], 200)
            self.assertEqual(sonuna_kadar_oku(baglantilar[0], 5), b"")
        finally:
            for s in baglantilar:
                s.close()
        log = islem.log()
        self.assertNotIn("kabul edilemedi", log)
        self.assertNotIn("Too many open files", log)
        self.assertLessEqual(log.count("bağlantı sınırı dolu"), 3, log[-2000:])

    def test_duran_govdeler_butceyi_tutar_arama_cevaplanir(self):
        # Eighty clients announce a 1 MiB deletion list and stop 10 bytes short. The bodies in
        # memory share one budget of 64 MiB: those that find no room get 503 at once, searches go
        # on, and the stalled ones end at the body timeout with their memory given back.
        self.isit()
        once = self.islem.sakin_olcum()
        baslik = (f"POST /usb/sil HTTP/1.1\r\nHost: {self.host()}\r\nContent-Type: application/json\r\n"
                  f"Content-Length: {MIB}\r\n\r\n").encode()
        govde = b'{"surucu":"E:","dosyalar":["' + b"a" * (MIB - 40)
        govde = govde[:MIB - 10]
        sonuclar = {}

        def gonder(i):
            s = socket.create_connection(("127.0.0.1", self.port), timeout=GOVDE_SURESI + 20)
            baslangic = time.monotonic()
            try:
                s.sendall(baslik + govde)
            except OSError:
                pass
            gelen = sonuna_kadar_oku(s, GOVDE_SURESI + 20)
            sonuclar[i] = (gelen[:12], time.monotonic() - baslangic)
            s.close()

        baslama = time.monotonic()
        ipler = [threading.Thread(target=gonder, args=(i,)) for i in range(80)]
        for t in ipler:
            t.start()
        # While the bodies stall: searches answered, memory bounded by the budget.
        time.sleep(2)
        en_yuksek = 0
        for i in range(5):
            self.assertEqual(self.arama_yap(f"butce{i}")[0], 200)
            en_yuksek = max(en_yuksek, self.islem.olcum()["rss"])
            time.sleep(0.2)
        self.assertLess(time.monotonic() - baslama, GOVDE_SURESI, "the searches came too late to prove anything")
        for t in ipler:
            t.join(GOVDE_SURESI + 30)
        self.assertEqual(len(sonuclar), 80)
        reddedilen = [v for v in sonuclar.values() if v[0].startswith(b"HTTP/1.1 503")]
        duran = [v for v in sonuclar.values() if v[0] == b""]
        # Each stalled body holds its 1 MiB; the budget holds at most 64 of them.
        self.assertGreaterEqual(len(reddedilen), 80 - 64, sonuclar)
        self.assertEqual(len(reddedilen) + len(duran), 80, sonuclar)
        self.assertGreater(len(duran), 0)
        # The stalled ones closed by the timeout, not before it, and not much after.
        for _, sure in duran:
            self.assertGreaterEqual(sure, GOVDE_SURESI - 0.5)
            self.assertLess(sure, GOVDE_SURESI + 15)
        self.assertLess(en_yuksek - once["rss"], 100 * 1024, (once, en_yuksek))
        self.taniticilar_geri_geldi(once, "after the stalled bodies ended")
        self.hizmet_suruyor()

    def test_baska_kullanicinin_programi_reddedilir(self):
        if self.wine:
            # Wine's TCP table names process 0 as the owner of every connection, ours included: the
            # program says once that it cannot check, and serves (tests/es_sahibi_test.cpp decides
            # over Windows tables).
            self.assertEqual(self.arama_yap("wine-sahip")[0], 200)
            self.assertEqual(self.islem.log().count("bağlantıların sahibi denetlenemiyor"), 1, self.islem.log()[-2000:])
            return
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to connect as another user")
        # The client reads as an HTTP client does, the head and then the body by its length, and
        # closes first: the server lets it, and resets only a client that stays.
        betik = ("import re,socket,sys\n"
                 "s=socket.create_connection(('127.0.0.1',int(sys.argv[1])),timeout=10)\n"
                 "s.sendall(sys.argv[2].encode())\n"
                 "g=b''\n"
                 "while True:\n"
                 "    i=g.find(b'\\r\\n\\r\\n')\n"
                 "    if i>=0:\n"
                 "        m=re.search(rb'(?im)^content-length: *(\\d+)',g[:i])\n"
                 "        if m and len(g)>=i+4+int(m.group(1)): break\n"
                 "    p=s.recv(65536)\n"
                 "    if not p: break\n"
                 "    g+=p\n"
                 "s.close()\n"
                 "sys.stdout.buffer.write(g)\n")
        silme = '{"surucu":"E:","dosyalar":["a.nc"]}'
        istek = (f"POST /usb/sil HTTP/1.1\r\nHost: {self.host()}\r\nOrigin: {KOKEN}\r\nConnection: close\r\n"
                 f"Content-Length: {len(silme)}\r\n\r\n{silme}")
        arama = f"GET /?search=yabanci HTTP/1.1\r\nHost: {self.host()}\r\nOrigin: {KOKEN}\r\nConnection: close\r\n\r\n"
        onceki = len(self.islem.log_satirlari())
        for ne in (arama, istek):
            with self.subTest(istek=ne[:30]):
                yabanci = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                          sys.executable, "-c", betik, str(self.port), ne],
                                         capture_output=True, timeout=30)
                self.assertTrue(yabanci.stdout.startswith(b"HTTP/1.1 403 "), yabanci)
                self.assertTrue(yabanci.stdout.endswith(b"\r\n\r\nyetkisiz\n"), yabanci.stdout)
                # The same request of this user is served.
                kendi = subprocess.run([sys.executable, "-c", betik, str(self.port), ne], capture_output=True, timeout=30)
                self.assertTrue(kendi.stdout.startswith(b"HTTP/1.1 "), kendi)
                self.assertNotIn(b"yetkisiz", kendi.stdout)
        self.assertEqual(self.arama_yap("sonra")[0], 200)
        satirlar = self.islem.log_satirlari()[onceki:]
        self.assertTrue([s for s in satirlar if "başka bir kullanıcının bağlantısı reddedildi" in s], self.islem.log()[-3000:])
        self.assertNotIn("denetlenemiyor", self.islem.log())

    def test_usb_yuklemesi_yarida_kesilir(self):
        if not self.wine:
            self.skipTest("the native program has no removable drives (tests/posix/guvenilirlik_test.cpp covers it)")
        usb = self.calistirici.usb
        self.isit()
        once = self.islem.sakin_olcum()
        for sifirlayarak in (True, False):
            with self.subTest(sifirlayarak=sifirlayarak):
                s = socket.create_connection(("127.0.0.1", self.port), timeout=20)
                s.sendall(f"POST /usb/yaz?surucu=E:&ad=yarim HTTP/1.1\r\nHost: {self.host()}\r\n"
                          f"Content-Length: {8 * MIB}\r\n\r\n".encode() + b"G1 X1\n" * (MIB // 3))
                self.assertTrue(bekle(lambda: os.listdir(usb), 10), "the upload did not begin")
                if sifirlayarak:
                    birak(s, True)
                else:
                    # The end of the body comes early: the server answers and removes what it wrote.
                    s.shutdown(socket.SHUT_WR)
                    gelen = sonuna_kadar_oku(s)
                    s.close()
                    self.assertTrue(gelen.startswith(b"HTTP/1.1 500 "), gelen[:200])
                self.assertTrue(bekle(lambda: not os.listdir(usb), 10), os.listdir(usb))
                self.taniticilar_geri_geldi(once, "after the upload broke off")
                self.assertEqual(self.usb_nc(), (200, b"[]\n"))
        self.hizmet_suruyor()



# How long each attacker kind of KotuIstemciler runs, and how many connections the kinds that
# crowd the cap open: short by default; SENVAR_SALDIRI_SURESI=60 SENVAR_SALDIRI_ADEDI=600 is the
# full measurement.
SALDIRI_SURESI = float(os.environ.get("SENVAR_SALDIRI_SURESI", "10"))
SALDIRI_ADEDI = int(os.environ.get("SENVAR_SALDIRI_ADEDI", "600"))
# The limits of that class's program (see setUpClass), short so that they act within a test. The
# rate's window is the product's: under load the 32 uploads reach their route over seconds, and
# they must all hold the budget at once before the first of them is ended.
HIZ_PENCERESI = 10.0
GONDERME_SURESI = 5.0
BASLIK_SURESI = 5.0


class KotuIstemciler(unittest.TestCase):
    """Local processes that misbehave, against a program of its own whose limits are short: the
    header within 5 s, and a reply that makes no progress for 5 s ends (a body's rate of 1 KiB/s is
    averaged over 10 s, as in the product). Slow readers of a reply that ends its connection get
    it whole; a reader that stops is let go; and each kind of attacker (tests/e2e/saldirgan.py, a
    process of its own), crowding the connection cap or holding the body budget, leaves the
    searches and file requests of the web application served.

    Each attacker kind runs SENVAR_SALDIRI_SURESI seconds (default 10) with SENVAR_SALDIRI_ADEDI
    connections (default 600, above the cap of 512); the full measurement is
    SENVAR_SALDIRI_SURESI=60 python3 tests/e2e/guvenilirlik_test.py PROGRAM KotuIstemciler
    """

    @classmethod
    def setUpClass(cls):
        tanitici_sinirini_kaldir()
        cls.calistirici = Calistirici(PROGRAM)
        cls.addClassCleanup(cls.calistirici.kapat)
        ortam = cls.calistirici.ortam
        ortam["SENVAR_DENEME_HIZ_PENCERESI_MS"] = str(int(HIZ_PENCERESI * 1000))
        ortam["SENVAR_DENEME_GONDERME_SURESI_MS"] = str(int(GONDERME_SURESI * 1000))
        ortam["SENVAR_DENEME_BASLIK_SURESI_MS"] = str(int(BASLIK_SURESI * 1000))
        cls.wine = cls.calistirici.wine
        cls.arama = AramaSunucusu()
        cls.addClassCleanup(cls.arama.kapat)
        kok = tempfile.TemporaryDirectory()
        cls.addClassCleanup(kok.cleanup)
        cls.kok = kok.name
        blok = os.urandom(MIB)
        with open(os.path.join(cls.kok, "buyuk.nc"), "wb") as f:
            for i in range(64):
                f.write(bytes([i]) + blok[1:])
        with open(os.path.join(cls.kok, "orta.nc"), "wb") as f:
            for i in range(8):
                f.write(bytes([255 - i]) + blok[1:])
        cls.kucuk = b"G1 X1 Y1\n" * 100
        with open(os.path.join(cls.kok, "kucuk.nc"), "wb") as f:
            f.write(cls.kucuk)
        cls.port = bos_port()
        cls.ayarlar = {"dinle": f"127.0.0.1:{cls.port}", "everything": f"http://127.0.0.1:{cls.arama.port}/ara",
                       "izinliKoken": KOKEN, "kokler": [cls.calistirici.yol(cls.kok)], "windowsAcilis": False}
        cls.calistirici.temizle()
        if cls.wine:
            for ad in os.listdir(cls.calistirici.usb):
                os.remove(os.path.join(cls.calistirici.usb, ad))
        if cls.wine:
            cls.calistirici.ayar_yaz(cls.ayarlar)
            cls.islem = cls.calistirici.baslat()
            if not bekle_dinlesin(cls.port, 30):
                raise RuntimeError("the program did not start listening: " + cls.islem.log())
            cls.token = cls.calistirici.ayar_tokeni()
        else:
            # Natively the settings token shows only in a page the program opens itself: here the
            # page it opens on a port of its own when its address is taken, through which the
            # class's settings are then saved.
            with socket.socket() as tutan:
                tutan.bind(("127.0.0.1", 0))
                tutan.listen()
                cls.calistirici.ayar_yaz(dict(cls.ayarlar, dinle=f"127.0.0.1:{tutan.getsockname()[1]}"))
                cls.islem = cls.calistirici.baslat()
                if not bekle(cls.calistirici.acilan_adresler, 40):
                    raise RuntimeError("no settings page was opened: " + cls.islem.log())
                eslesme = re.fullmatch(AYAR_ADRESI, cls.calistirici.acilan_adresler()[-1][1])
                cls.token = eslesme.group(2)
                durum, cevap = cls.kaydet(int(eslesme.group(1)), cls.token)
                if durum != 200:
                    raise RuntimeError(f"the save failed: {durum} {cevap}")
            if not bekle_dinlesin(cls.port, 30):
                raise RuntimeError("the program did not start listening: " + cls.islem.log())

    @classmethod
    def kaydet(cls, port, token):
        """Saves the class's settings through the program on `port`: (status, the answer)."""
        b = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
        try:
            b.request("POST", "/ayar/api/kaydet", body=json.dumps(cls.ayarlar),
                      headers={"X-Ayar-Token": token, "Content-Type": "application/json"})
            y = b.getresponse()
            return y.status, y.read().decode("utf-8", errors="replace")
        finally:
            b.close()

    def setUp(self):
        self.assertIsNone(self.islem.poll(), "the program has exited")

    def hedef(self, ad):
        return "/dosya?yol=" + urllib.parse.quote(self.calistirici.yol(os.path.join(self.kok, ad)), safe="")

    def istek(self, yol, basliklar=None, sure=5.0):
        """A GET on a new connection: (status, body); an error raises."""
        b = http.client.HTTPConnection("127.0.0.1", self.port, timeout=sure)
        try:
            b.request("GET", yol, headers=basliklar or {})
            y = b.getresponse()
            return y.status, y.read()
        finally:
            b.close()

    def taze_istekler(self, sure, arada=None):
        """Every 0.5 s for `sure` seconds a search and a file request, each on a new connection and
        in a thread of its own; `arada` is called each half second meanwhile. Gives [(what,
        answered in time, seconds, detail)]."""
        sonuclar = []
        kilit = threading.Lock()

        def bir(ne):
            baslangic = time.monotonic()
            try:
                if ne == "arama":
                    durum, govde = self.istek("/?search=x", {"Origin": KOKEN})
                    dogru = durum == 200 and json.loads(govde) == {"hedef": "/ara?search=x"}
                else:
                    durum, govde = self.istek(self.hedef("kucuk.nc"))
                    dogru = durum == 200 and govde == self.kucuk
                ayrinti = durum
            except (OSError, http.client.HTTPException, ValueError) as h:
                dogru, ayrinti = False, type(h).__name__
            gecen = time.monotonic() - baslangic
            with kilit:
                sonuclar.append((ne, dogru and gecen <= 1.0, round(gecen, 3), ayrinti))

        ipler = []
        baslangic = time.monotonic()
        for adim in range(int(sure / 0.5)):
            son = baslangic + adim * 0.5
            while time.monotonic() < son:
                time.sleep(min(0.05, max(0.0, son - time.monotonic())))
            for ne in ("arama", "dosya"):
                t = threading.Thread(target=bir, args=(ne,))
                t.start()
                ipler.append(t)
            if arada:
                arada()
        for t in ipler:
            t.join(15)
        return sonuclar

    def yeterince_cevaplandi(self, sonuclar, ne):
        """At least 99 % answered within 1 s, the others listed."""
        self.assertTrue(sonuclar)
        gec = [s for s in sonuclar if not s[1]]
        self.assertGreaterEqual(len(sonuclar) - len(gec), 0.99 * len(sonuclar),
                                f"{ne}: {len(gec)} of {len(sonuclar)} not answered within 1 s: {gec[:20]}")

    def saldirgan(self, tur, adet, hedef="/"):
        """Starts the attacker process and waits until its connections are made: (process, the
        connections it established)."""
        p = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "saldirgan.py"),
                              tur, "--port", str(self.port), "--adet", str(adet), "--hedef", hedef,
                              "--en-fazla", str(SALDIRI_SURESI + 120)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        secici = selectors.DefaultSelector()
        secici.register(p.stdout, selectors.EVENT_READ)
        hazir = secici.select(timeout=60)
        secici.close()
        self.assertTrue(hazir, f"{tur}: the attacker did not get its connections made")
        satir = p.stdout.readline().split()
        self.assertEqual(satir[:1], ["hazir"], satir)
        return p, int(satir[1])

    def saldirgani_durdur(self, p):
        """Ends the attacker: what it counted."""
        if not hasattr(p, "sayac"):
            cikti, _ = p.communicate(input="", timeout=60)
            p.sayac = json.loads(cikti.strip().splitlines()[-1])
        return p.sayac

    def rss_ornekle(self, olcumler):
        def ornekle():
            olcumler.append(self.islem.olcum()["rss"])
        return ornekle

    def test_saldirgan_turleri(self):
        """Each kind crowds the connection cap: the slowest of them make room for new connections,
        so that the web application's requests are answered; the large headers also stay within
        memory (natively under 100 MiB resident)."""
        self.wine_henuz_karsilamiyor()
        self.assertEqual(self.istek("/?search=x", {"Origin": KOKEN})[0], 200)
        self.assertEqual(self.istek(self.hedef("kucuk.nc"))[0], 200)
        once = self.islem.sakin_olcum()
        # The large headers first, so that the memory measured is theirs, not what the allocator
        # kept of the readers' buffers.
        turler = [("buyuk_baslik", 500), ("yavas_baslik", SALDIRI_ADEDI), ("yavas_govde", SALDIRI_ADEDI),
                  ("duran_okuyucu", SALDIRI_ADEDI)]
        ozet = []
        for tur, adet in turler:
            with self.subTest(tur=tur):
                baslangic = time.monotonic()
                p, kurulan = self.saldirgan(tur, adet, self.hedef("buyuk.nc"))
                rss = []
                try:
                    sonuclar = self.taze_istekler(SALDIRI_SURESI, self.rss_ornekle(rss))
                finally:
                    sayac = self.saldirgani_durdur(p)
                ozet.append((tur, kurulan, sayac, max(rss) // 1024, sum(1 for s in sonuclar if s[1]), len(sonuclar)))
                try:
                    self.assertIsNone(self.islem.poll(), "the program has exited")
                    # The attack was one: at some moment it held the cap's worth of connections (the
                    # large headers, fewer, all of theirs).
                    self.assertGreaterEqual(sayac["en_cok_acik"], min(adet, BAGLANTI_TAVANI), sayac)
                    self.yeterince_cevaplandi(sonuclar, tur)
                    if tur == "buyuk_baslik" and not self.wine:
                        self.assertLess(max(rss), 100 * 1024, f"resident KiB during the attack: {rss}")
                    self.taniticilar_geri_geldi(once, tur)
                finally:
                    ozet[-1] += (round(time.monotonic() - baslangic, 1),)
        print(f"\n  before the attackers {once}; attackers for {SALDIRI_SURESI:g} s each: (kind, established at first, the attacker's counts, "
              f"peak resident MiB, answered in time, requests, seconds) {ozet}", file=sys.stderr)
        self.assertEqual(self.istek("/?search=x", {"Origin": KOKEN})[0], 200)

    def wine_henuz_karsilamiyor(self):
        """Under Wine the program does not meet these yet: with hundreds of attacking connections
        the fresh requests are answered in 1 to 5 s, not within 1 s, and the stalled uploads are
        sometimes closed before they hold the budget. SENVAR_SALDIRI_WINE=1 runs them anyway."""
        if self.wine and os.environ.get("SENVAR_SALDIRI_WINE") != "1":
            self.skipTest("not met under Wine yet (answers within 1 s under hundreds of attackers); "
                          "SENVAR_SALDIRI_WINE=1 runs it")

    def taniticilar_geri_geldi(self, once, ne):
        simdi = self.islem.durulunca(once, 30)
        for anahtar in ("tanitici", "wineserver"):
            if anahtar in once:
                self.assertLessEqual(simdi[anahtar], once[anahtar], f"{ne}: {anahtar} {once} -> {simdi}")

    def silme_yoklamasi(self):
        """The status of an empty deletion list: 503 while the body budget is held."""
        b = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            b.request("POST", "/usb/sil", body='{"surucu":"E:","dosyalar":[]}',
                      headers={"Origin": KOKEN, "Content-Type": "application/json"})
            y = b.getresponse()
            y.read()
            return y.status
        finally:
            b.close()

    def butce_tutuldu(self, p):
        """Waits until an empty deletion list gets 503: the body budget is held by the attacker `p`."""
        gorulen = []
        if not bekle(lambda: gorulen.append(self.silme_yoklamasi()) or gorulen[-1] == 503, 20, 0.05):
            self.fail(f"the budget was never held: {sorted(set(gorulen))}; the attacker's counts "
                      f"{self.saldirgani_durdur(p)}; the log's end {self.islem.log()[-1500:]}")

    def usb_bosalir(self):
        if self.wine:
            self.assertTrue(bekle(lambda: not os.listdir(self.calistirici.usb), 15), os.listdir(self.calistirici.usb))

    def test_duran_yuklemeler_butceyi_tutarken(self):
        """Uploads that send a byte every 50 s hold the whole body budget (natively, with no removable
        drive, deletion lists of 1 MiB stopped short): the settings save still succeeds, and the
        budget comes back once their rate has been too low for the rate's window."""
        self.wine_henuz_karsilamiyor()
        if self.wine:
            # Two more than fill it: a share taken for a moment by a probe makes one upload find
            # no room, and those refused leave nothing on the stick.
            tur, adet = "duran_yukleme", 34
        else:
            # Exactly the budget; the probes begin once the program has read them all.
            tur, adet = "duran_silme", 64
        p, _ = self.saldirgan(tur, adet)
        try:
            self.butce_tutuldu(p)
            self.assertIsNotNone(self.token, "the program opened no settings page")
            durum, cevap = self.kaydet(self.port, self.token)
            self.assertEqual((durum, json.loads(cevap) if durum == 200 else cevap), (200, {"ok": True}))
        finally:
            self.saldirgani_durdur(p)
        # The save restarted the server; the new one serves.
        self.assertTrue(bekle(lambda: self.istek("/?search=x", {"Origin": KOKEN})[0] == 200, 15, 0.1))
        self.usb_bosalir()

        p, _ = self.saldirgan(tur, adet)
        serbest = []
        try:
            self.butce_tutuldu(p)
            tutuldu = time.monotonic()

            def yokla():
                if not serbest and self.silme_yoklamasi() != 503:
                    serbest.append(time.monotonic() - tutuldu)

            sonuclar = self.taze_istekler(SALDIRI_SURESI, yokla)
            bekle(lambda: yokla() or serbest, max(0.0, tutuldu + HIZ_PENCERESI + 10 - time.monotonic()), 0.2)
        finally:
            sayac = self.saldirgani_durdur(p)
        self.yeterince_cevaplandi(sonuclar, tur)
        self.assertTrue(serbest, f"the budget was still held {HIZ_PENCERESI + 10:g} s on: {sayac}")
        self.assertLessEqual(serbest[0], HIZ_PENCERESI + 10, sayac)
        self.usb_bosalir()

    def test_kapanan_cevap_yavas_okuyucuya_butun_ulasir(self):
        """A reply that ends its connection (HTTP/1.0, or Connection: close) reaches a client that
        reads it at 0.5 MiB/s, whole: the close waits until the client has every byte."""
        with open(os.path.join(self.kok, "orta.nc"), "rb") as f:
            dosya = f.read()
        istekler = {"HTTP/1.0": f"GET {self.hedef('orta.nc')} HTTP/1.0\r\nHost: 127.0.0.1:{self.port}\r\n\r\n",
                    "Connection: close": f"GET {self.hedef('orta.nc')} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                                         "Connection: close\r\n\r\n"}
        gelenler = {}

        def oku(ne):
            hiz = MIB // 2
            with socket.create_connection(("127.0.0.1", self.port), timeout=20) as s:
                s.sendall(istekler[ne].encode())
                gelen = b""
                baslangic = time.monotonic()
                son = baslangic + 2 * len(dosya) / hiz + 30
                beklenen = None
                try:
                    while time.monotonic() < son and (beklenen is None or len(gelen) < beklenen):
                        # No more than the rate allows so far.
                        izin = int((time.monotonic() - baslangic) * hiz) + 65536 - len(gelen)
                        if izin <= 0:
                            time.sleep(0.02)
                            continue
                        parca = s.recv(min(izin, 65536))
                        if not parca:
                            break
                        gelen += parca
                        if beklenen is None and b"\r\n\r\n" in gelen:
                            # Read up to the reply's end, not on into the close.
                            eslesme = re.search(rb"\r\nContent-Length: (\d+)\r\n", gelen)
                            baslik_sonu = gelen.index(b"\r\n\r\n") + 4
                            beklenen = baslik_sonu + int(eslesme.group(1)) if eslesme else None
                except OSError as h:
                    gelen += f"\n<{type(h).__name__}>".encode()
                gelenler[ne] = gelen

        ipler = [threading.Thread(target=oku, args=(ne,)) for ne in istekler]
        for t in ipler:
            t.start()
        for t in ipler:
            t.join(2 * len(dosya) / (MIB // 2) + 60)
        for ne in istekler:
            with self.subTest(istek=ne):
                baslik, _, govde = gelenler[ne].partition(b"\r\n\r\n")
                self.assertTrue(baslik.startswith(b"HTTP/1.1 200 "), baslik[:300])
                self.assertIn(f"Content-Length: {len(dosya)}".encode(), baslik)
                ilk_fark = next((i for i, (x, y) in enumerate(zip(govde, dosya)) if x != y), min(len(govde), len(dosya)))
                self.assertTrue(govde == dosya, f"{len(govde)} of {len(dosya)} bytes, the first wrong at {ilk_fark}: "
                                                f"{govde[ilk_fark:ilk_fark + 40]!r}")

    def test_okumayi_birakan_okuyucu_gonderme_suresinde_birakilir(self):
        """A reader of a keep-alive reply that stops reading is let go once the reply has made no
        progress for the send deadline; one that only pauses for less gets the reply whole."""
        with open(os.path.join(self.kok, "buyuk.nc"), "rb") as f:
            dosya = f.read()
        for durak in (GONDERME_SURESI * 0.6, None):
            with self.subTest(durak=durak):
                s = socket.socket()
                self.addCleanup(s.close)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
                s.settimeout(20)
                s.connect(("127.0.0.1", self.port))
                s.sendall(f"GET {self.hedef('buyuk.nc')} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n\r\n".encode())
                gelen = b""
                while len(gelen) < MIB:
                    parca = s.recv(65536)
                    self.assertTrue(parca, f"closed after {len(gelen)} bytes")
                    gelen += parca
                self.assertTrue(gelen.startswith(b"HTTP/1.1 200 "), gelen[:300])
                self.assertNotIn(b"\r\nConnection: close\r\n", gelen.partition(b"\r\n\r\n")[0])
                durdu = time.monotonic()

                def kurulu():
                    return s.getsockopt(socket.IPPROTO_TCP, getattr(socket, "TCP_INFO", 11), 8)[0] == 1

                if durak:
                    # A pause shorter than the deadline: the connection stays and the reply is whole.
                    self.assertFalse(bekle(lambda: not kurulu(), durak, 0.05), "closed while the reader paused")
                    while True:
                        parca = s.recv(1 << 20)
                        if not parca:
                            break
                        gelen += parca
                        if len(gelen) >= len(dosya) and gelen.partition(b"\r\n\r\n")[2] == dosya:
                            break
                    govde = gelen.partition(b"\r\n\r\n")[2]
                    self.assertTrue(govde == dosya, f"{len(govde)} of {len(dosya)} bytes")
                    continue
                bekle(lambda: not kurulu(), GONDERME_SURESI + 6, 0.05)
                gecen = time.monotonic() - durdu
                kapandi = not kurulu()
                # What was still on its way, then the end: the reply did not go on.
                try:
                    while len(gelen) < len(dosya):
                        parca = s.recv(1 << 20)
                        if not parca:
                            break
                        gelen += parca
                except OSError:
                    pass
                govde = gelen.partition(b"\r\n\r\n")[2]
                self.assertLess(len(govde), len(dosya), "the reply went on to its end: the reader was never let go")
                # A reset shows at once; a close behind unsent bytes only once they are read.
                if kapandi:
                    self.assertGreaterEqual(gecen, GONDERME_SURESI - 0.5)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
