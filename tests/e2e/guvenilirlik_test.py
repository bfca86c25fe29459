#!/usr/bin/env python3
"""Reliability of the built program over loopback: slow senders, ambiguous framing, and a search
server that dies in the middle of an answer.

Usage: guvenilirlik_test.py PROGRAM
PROGRAM is started with AppData pointing at a fresh folder holding a settings file; the search
server is a stand-in in this process. Only loopback ports are used.
"""
import http.client
import json
import os
import selectors
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PROGRAM = None
KOKEN = "https://uygulama.example"


def bos_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bekle_dinlesin(port, sure=20.0):
    son = time.monotonic() + sure
    while time.monotonic() < son:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def sonuna_kadar_oku(s, sure=10.0):
    """Reads until the peer closes; a reset ends the reading too. Gives what arrived."""
    s.settimeout(sure)
    gelen = b""
    while True:
        try:
            parca = s.recv(65536)
        except ConnectionResetError:
            break
        if not parca:
            break
        gelen += parca
    return gelen


class AramaSunucusu:
    """A search server stand-in: answers each request with a small JSON value and closes, except
    a search for "kes", which gets a long answer that is cut off (a reset) after 256 KiB, and one
    for "baskes", whose answer is cut off right after its header."""

    def __init__(self):
        self.dinleyici = socket.socket()
        self.dinleyici.bind(("127.0.0.1", 0))
        self.dinleyici.listen(64)
        self.port = self.dinleyici.getsockname()[1]
        self.calisiyor = True
        threading.Thread(target=self._kabul, daemon=True).start()

    def _kabul(self):
        while self.calisiyor:
            try:
                baglanti, _ = self.dinleyici.accept()
            except OSError:
                return
            threading.Thread(target=self._isle, args=(baglanti,), daemon=True).start()

    def _isle(self, baglanti):
        with baglanti:
            baglanti.settimeout(10)
            istek = b""
            try:
                while b"\r\n\r\n" not in istek:
                    parca = baglanti.recv(4096)
                    if not parca:
                        return
                    istek += parca
                hedef = istek.split(b" ", 2)[1]
                kesik_baslik = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                b"Content-Length: 10000000\r\n\r\n")
                if b"search=kes" in hedef or b"search=baskes" in hedef:
                    baglanti.sendall(kesik_baslik + (b"[" * (256 * 1024) if b"search=kes" in hedef else b""))
                    time.sleep(0.2)
                    baglanti.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    return
                govde = json.dumps({"hedef": hedef.decode("latin-1")}).encode()
                baglanti.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                 b"Content-Length: " + str(len(govde)).encode() + b"\r\n\r\n" + govde)
            except OSError:
                return

    def kapat(self):
        self.calisiyor = False
        self.dinleyici.close()


class Guvenilirlik(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.klasor = tempfile.TemporaryDirectory()
        cls.arama = AramaSunucusu()
        cls.port = bos_port()
        ayar = os.path.join(cls.klasor.name, "Senvar", "file-server.json")
        os.makedirs(os.path.dirname(ayar))
        with open(ayar, "w", encoding="utf-8") as f:
            json.dump({"dinle": f"127.0.0.1:{cls.port}", "everything": f"http://127.0.0.1:{cls.arama.port}/ara",
                       "izinliKoken": KOKEN, "kokler": [cls.klasor.name]}, f)
        ortam = dict(os.environ, AppData=cls.klasor.name)
        cls.islem = subprocess.Popen([PROGRAM], env=ortam, stderr=subprocess.PIPE, text=True)
        if not bekle_dinlesin(cls.port):
            cls.islem.kill()
            raise RuntimeError("the program did not start listening")

    @classmethod
    def tearDownClass(cls):
        if cls.islem.poll() is None:
            cls.islem.send_signal(signal.SIGINT)
            try:
                cls.islem.wait(timeout=10)
            except subprocess.TimeoutExpired:
                cls.islem.kill()
                cls.islem.wait()
        cls.islem.stderr.close()
        cls.arama.kapat()
        cls.klasor.cleanup()

    def setUp(self):
        self.assertIsNone(self.islem.poll(), "the program has exited")

    def host(self):
        return f"127.0.0.1:{self.port}"

    def arama_yap(self, sorgu):
        """GET /?search=... with the allowed origin; gives status and the whole body."""
        b = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            b.request("GET", "/?search=" + sorgu, headers={"Origin": KOKEN})
            y = b.getresponse()
            return y.status, y.read()
        finally:
            b.close()

    def test_yavas_gondericiler_sinirda_kapanir_digerleri_cevaplanir(self):
        # Three hundred connections send a request's header a byte every quarter second, so that
        # it would take some 17 s; the server closes each at its 10 s limit. Meanwhile ordinary
        # searches go on being answered.
        istek = f"GET /?search=yavas HTTP/1.1\r\nHost: {self.host()}\r\nOrigin: {KOKEN}\r\n\r\n".encode()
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
            son = time.monotonic() + 25
            while time.monotonic() < son and any(d[2] is None for d in baglantilar.values()):
                for s, d in baglantilar.items():
                    if d[2] is None and d[1] < len(istek):
                        try:
                            s.send(istek[d[1]:d[1] + 1])
                            d[1] += 1
                        except (BlockingIOError, OSError):
                            pass
                for anahtar, _ in secici.select(timeout=0.25):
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
        self.assertGreaterEqual(sureler[0], 9.0)
        self.assertLessEqual(sureler[-1], 15.0)
        self.assertGreaterEqual(len(cevaplar), 20)
        self.assertEqual(set(cevaplar), {200}, cevaplar)

    def test_belirsiz_cerceve_4xx_ve_baglanti_kapanir(self):
        h = f"Host: {self.host()}\r\n"
        sonraki = f"GET /?search=ikinci HTTP/1.1\r\n{h}\r\n"
        satirlar = [
            (f"POST /usb/sil HTTP/1.1\r\n{h}Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400),
            (f"POST /usb/sil HTTP/1.1\r\n{h}Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400),
            (f"POST /usb/sil HTTP/1.1\r\n{h}Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 400),
            (f"POST /usb/sil HTTP/1.1\r\n{h}Transfer-Encoding: gzip\r\n\r\n", 400),
            (f"POST /usb/sil HTTP/1.1\r\n{h}Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400),
            (f"GET /?search=a HTTP/1.1\n{h.strip()}\n\n", 400),
            (f"GET /?search=a HTTP/1.1\r\n{h}X-Katli: bir\r\n iki\r\n\r\n", 400),
            (f"GET /?search=a HTTP/1.1\r\n{h}X-Buyuk: {'a' * (1100 * 1024)}\r\n\r\n", 431),
        ]
        for istek, durum in satirlar:
            with self.subTest(istek=istek[:90]):
                with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                    s.sendall((istek + sonraki).encode())
                    s.shutdown(socket.SHUT_WR)
                    gelen = sonuna_kadar_oku(s)
                self.assertTrue(gelen.startswith(f"HTTP/1.1 {durum} ".encode()), gelen[:200])
                self.assertIn(b"\r\nConnection: close\r\n", gelen)
                self.assertEqual(gelen.count(b"HTTP/1.1 "), 1, gelen[:400])
        # The server is unharmed.
        self.assertEqual(self.arama_yap("sonra")[0], 200)

    def test_arama_sunucusu_cevap_ortasinda_olurse(self):
        # Cut after 256 KiB of the body, and cut before its first byte: either way the browser gets
        # the status and what came, then the connection ends without the reply's end.
        for arama, en_az in (("kes", 1), ("baskes", 0)):
            with self.subTest(arama=arama):
                b = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
                try:
                    b.request("GET", "/?search=" + arama, headers={"Origin": KOKEN})
                    y = b.getresponse()
                    self.assertEqual(y.status, 200)
                    self.assertEqual(y.getheader("Content-Type"), "application/json; charset=utf-8")
                    with self.assertRaises(http.client.IncompleteRead) as kesik:
                        y.read()
                    kismi = kesik.exception.partial
                    self.assertTrue(en_az <= len(kismi) <= 256 * 1024 and kismi == b"[" * len(kismi), len(kismi))
                finally:
                    b.close()
                durum, govde = self.arama_yap("sonraki")
                self.assertEqual(durum, 200)
                self.assertEqual(json.loads(govde), {"hedef": "/ara?search=sonraki"})


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
