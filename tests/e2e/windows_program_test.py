#!/usr/bin/env python3
"""Black-box test of the Windows program under Wine, on a virtual X display: the first run, a
start whose port is taken, an undecodable settings file, a second instance, quitting.

Usage: windows_program_test.py PROGRAM.exe
The Wine prefix is $SENVAR_WINE_PREFIX, else build/wine-e2e (made on first use). The desktop's
opener is this folder's xdg-open, which records the addresses Wine's browser launching hands it.
"""
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

KOK = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = None
VARSAYILANLAR = ('{\n  "dinle": "127.0.0.1:7777",\n  "everything": "http://127.0.0.1:8888",\n'
                 '  "izinliKoken": "https://senvar.com.tr",\n  "kokler": [],\n  "windowsAcilis": false\n}')
AYAR_ADRESI = r"http://127\.0\.0\.1:(\d+)/ayar\?t=([0-9a-f]{32})"


def bos_mu(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def bekle(kosul, sure=30.0):
    son = time.monotonic() + sure
    while time.monotonic() < son:
        if kosul():
            return True
        time.sleep(0.1)
    return False


def dinliyor_mu(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def get(port, yol, basliklar=None):
    istek = urllib.request.Request(f"http://127.0.0.1:{port}{yol}", headers=basliklar or {})
    try:
        with urllib.request.urlopen(istek, timeout=15) as y:
            return y.status, y.read().decode()
    except urllib.error.HTTPError as h:
        return h.code, h.read().decode()


class WindowsProgrami(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gecici = tempfile.TemporaryDirectory()
        cls.onek = os.environ.get("SENVAR_WINE_PREFIX") or os.path.join(KOK, "build", "wine-e2e")
        subprocess.run([os.path.join(KOK, "scripts", "wine-prefix"), cls.onek], check=True)
        cls.ekran = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        numara = cls.ekran.stdout.readline().strip()
        cls.acilanlar = os.path.join(cls.gecici.name, "acilanlar")
        cls.ortam = dict(os.environ, WINEPREFIX=cls.onek, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                         DISPLAY=":" + numara, SENVAR_ACILANLAR=cls.acilanlar,
                         PATH=os.path.dirname(os.path.abspath(__file__)) + os.pathsep + os.environ["PATH"])
        kullanicilar = [k for k in glob.glob(os.path.join(cls.onek, "drive_c", "users", "*"))
                        if os.path.basename(k) != "Public"]
        cls.klasor = os.path.join(kullanicilar[0], "AppData", "Roaming", "Senvar")
        cls.ayar = os.path.join(cls.klasor, "file-server.json")

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.ortam, check=False)
        cls.ekran.terminate()
        cls.ekran.wait()
        cls.ekran.stdout.close()
        cls.gecici.cleanup()

    def setUp(self):
        shutil.rmtree(self.klasor, ignore_errors=True)
        if os.path.exists(self.acilanlar):
            os.remove(self.acilanlar)
        self.islemler = []

    def tearDown(self):
        for islem in self.islemler:
            if islem.poll() is None:
                self.kapat()
                try:
                    islem.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    islem.kill()
                    islem.wait()
            islem.stderr.close()

    def baslat(self):
        islem = subprocess.Popen(["wine", PROGRAM], env=self.ortam, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, encoding="utf-8")
        islem.baslangic = time.time()
        self.islemler.append(islem)
        return islem

    def kapat(self):
        # Like an installer does it: a close message to the program's window, which acts as "Kapat".
        subprocess.run(["wine", "taskkill", "/im", os.path.basename(PROGRAM)], env=self.ortam,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def durdur(self, islem):
        self.kapat()
        kod = islem.wait(timeout=30)
        return kod, islem.stderr.read()

    def acilan_adresler(self):
        if not os.path.exists(self.acilanlar):
            return []
        with open(self.acilanlar, encoding="utf-8") as f:
            return [satir.split(" ", 1) for satir in f.read().splitlines()]

    def ayar_yaz(self, metin):
        os.makedirs(self.klasor, exist_ok=True)
        with open(self.ayar, "w", encoding="utf-8") as f:
            f.write(metin)

    def test_ilk_calistirma_ve_ikinci_ornek(self):
        if not bekle(lambda: bos_mu(7777), 10):
            self.skipTest("127.0.0.1:7777 is in use on this machine")
        ilk = self.baslat()
        self.assertTrue(bekle(lambda: self.acilan_adresler()), "the settings page was not opened")
        (zaman, adres), = self.acilan_adresler()
        eslesme = re.fullmatch(AYAR_ADRESI, adres)
        self.assertIsNotNone(eslesme, adres)
        self.assertEqual(eslesme.group(1), "7777")
        token = eslesme.group(2)
        # Opened after its delay, not at once.
        self.assertGreaterEqual(float(zaman) - ilk.baslangic, 0.7)
        with open(self.ayar, encoding="utf-8", newline="") as f:
            self.assertEqual(f.read(), VARSAYILANLAR)
        self.assertTrue(dinliyor_mu(7777))
        durum, govde = get(7777, "/ayar/api/config", {"X-Ayar-Token": token})
        self.assertEqual(durum, 200, govde)
        self.assertIn('"dinle":"127.0.0.1:7777"', govde)

        # A second start hands over to the running program, which opens its own page, and ends.
        ikinci = self.baslat()
        self.assertEqual(ikinci.wait(timeout=30), 0)
        self.assertTrue(bekle(lambda: len(self.acilan_adresler()) == 2), "the running program opened nothing")
        self.assertEqual(self.acilan_adresler()[1][1], adres)
        self.assertIsNone(ilk.poll())

        kod, hata = self.durdur(ilk)
        self.assertEqual(kod, 0)
        self.assertEqual(hata, "")
        self.assertTrue(bekle(lambda: not dinliyor_mu(7777), 10))

    def test_dolu_port_basarisizligi_gosterir_ve_sayfayi_acar(self):
        with socket.socket() as tutan:
            tutan.bind(("127.0.0.1", 0))
            tutan.listen()
            port = tutan.getsockname()[1]
            self.ayar_yaz('{"dinle": "127.0.0.1:%d"}' % port)
            islem = self.baslat()
            self.assertTrue(bekle(lambda: self.acilan_adresler()), "the settings page was not opened")
            adres = self.acilan_adresler()[0][1]
            self.assertRegex(adres, AYAR_ADRESI.replace(r"(\d+)", str(port)))
            kod, hata = self.durdur(islem)
        self.assertEqual(kod, 0)
        self.assertRegex(hata, r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} sunucu başlatılamadı: 127\.0\.0\.1:%d "
                               r"dinlenemedi: .+\n$" % port)
        # The same line reached the log file beside the settings.
        with open(os.path.join(self.klasor, "file-server.log"), encoding="utf-8") as f:
            self.assertEqual(f.read(), hata)

    def test_cozulemeyen_ayar_dosyasi_dokunulmadan_kalir(self):
        if not bekle(lambda: bos_mu(7777), 10):
            self.skipTest("127.0.0.1:7777 is in use on this machine")
        self.ayar_yaz('{"dinle": 5}')
        islem = self.baslat()
        self.assertTrue(bekle(lambda: dinliyor_mu(7777)))
        # Not a first run and the start succeeded: nothing opens by itself.
        time.sleep(2)
        kod, hata = self.durdur(islem)
        self.assertEqual(kod, 0)
        self.assertEqual(self.acilan_adresler(), [])
        self.assertRegex(hata, r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ayar okunamadı, varsayılanlar kullanılıyor: ")
        with open(self.ayar, encoding="utf-8") as f:
            self.assertEqual(f.read(), '{"dinle": 5}')


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
