#!/usr/bin/env python3
"""Black-box test of the built program: first run, search relay, quitting.

Usage: program_test.py PROGRAM [WRAPPER...]
PROGRAM is started with AppData pointing at a fresh folder; nothing else of the machine is used
but loopback ports.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

PROGRAM = None
ULASILAMADI = "Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?\n"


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


def get(port, yol, basliklar=None):
    istek = urllib.request.Request(f"http://127.0.0.1:{port}{yol}", headers=basliklar or {})
    try:
        with urllib.request.urlopen(istek, timeout=15) as y:
            return y.status, dict(y.headers), y.read().decode()
    except urllib.error.HTTPError as h:
        return h.code, dict(h.headers), h.read().decode()


class Program(unittest.TestCase):
    def setUp(self):
        self.klasor = tempfile.TemporaryDirectory()
        self.appdata = self.klasor.name
        self.ayar = os.path.join(self.appdata, "Senvar", "file-server.json")
        self.islem = None

    def tearDown(self):
        if self.islem and self.islem.poll() is None:
            self.islem.kill()
            self.islem.wait()
        self.klasor.cleanup()

    def baslat(self):
        # The desktop's opener is this folder's xdg-open, which records what it is given.
        self.acilanlar = os.path.join(self.appdata, "acilanlar")
        ortam = dict(os.environ, AppData=self.appdata, SENVAR_ACILANLAR=self.acilanlar,
                     PATH=os.path.dirname(os.path.abspath(__file__)) + os.pathsep + os.environ["PATH"])
        self.islem = subprocess.Popen([PROGRAM], env=ortam, stderr=subprocess.PIPE, text=True)

    def durdur(self):
        self.islem.send_signal(signal.SIGINT)
        kod = self.islem.wait(timeout=10)
        hata = self.islem.stderr.read()
        return kod, hata

    def test_ilk_calistirma_varsayilanlari_yazar(self):
        if not bekle_bos(7777):
            self.skipTest("127.0.0.1:7777 is in use on this machine")
        self.baslat()
        self.assertTrue(bekle_dinlesin(7777))
        with open(self.ayar, encoding="utf-8") as f:
            icerik = f.read()
        self.assertTrue(icerik.startswith('{\n  "dinle": "127.0.0.1:7777",\n'))
        self.assertIn('\n  "kokler": [],\n', icerik)
        self.assertTrue(icerik.endswith("}"))
        # A first run opens the settings page with this run's token after a moment.
        son = time.monotonic() + 20
        while not os.path.exists(self.acilanlar) and time.monotonic() < son:
            time.sleep(0.05)
        with open(self.acilanlar, encoding="utf-8") as f:
            _, adres = f.read().split()
        self.assertRegex(adres, r"^http://127\.0\.0\.1:7777/ayar\?t=[0-9a-f]{32}$")
        kod, _ = self.durdur()
        self.assertEqual(kod, 0)

    def test_arama_ve_cikis(self):
        port, arama_portu = bos_port(), bos_port()
        os.makedirs(os.path.dirname(self.ayar))
        with open(self.ayar, "w", encoding="utf-8") as f:
            json.dump({"dinle": f"127.0.0.1:{port}", "everything": f"http://127.0.0.1:{arama_portu}",
                       "izinliKoken": "https://uygulama.example", "kokler": ["/tmp"]}, f)
        self.baslat()
        self.assertTrue(bekle_dinlesin(port))
        durum, basliklar, govde = get(port, "/?search=abc", {"Origin": "https://uygulama.example"})
        self.assertEqual((durum, govde), (502, ULASILAMADI))
        self.assertEqual(basliklar.get("Access-Control-Allow-Origin"), "https://uygulama.example")
        self.assertEqual(get(port, "/", {"Origin": "https://baska.example"})[0], 403)
        kod, hata = self.durdur()
        self.assertEqual(kod, 0)
        self.assertRegex(hata, r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} everything'e ulaşılamadı: ")

    def test_bozuk_ayar_dosyasi_yeniden_yazilmaz(self):
        os.makedirs(os.path.dirname(self.ayar))
        with open(self.ayar, "w", encoding="utf-8") as f:
            f.write('{"dinle": 5}')
        if not bekle_bos(7777):
            self.skipTest("127.0.0.1:7777 is in use on this machine")
        self.baslat()
        self.assertTrue(bekle_dinlesin(7777))
        kod, hata = self.durdur()
        self.assertEqual(kod, 0)
        self.assertIn("ayar okunamadı, varsayılanlar kullanılıyor: ", hata)
        with open(self.ayar, encoding="utf-8") as f:
            self.assertEqual(f.read(), '{"dinle": 5}')

    def test_dolu_port(self):
        with socket.socket() as tutan:
            tutan.bind(("127.0.0.1", 0))
            tutan.listen()
            port = tutan.getsockname()[1]
            os.makedirs(os.path.dirname(self.ayar))
            with open(self.ayar, "w", encoding="utf-8") as f:
                json.dump({"dinle": f"127.0.0.1:{port}"}, f)
            self.baslat()
            time.sleep(0.5)
            kod, hata = self.durdur()
        self.assertEqual(kod, 0)
        self.assertIn(f"sunucu başlatılamadı: 127.0.0.1:{port}", hata)


def bekle_bos(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
