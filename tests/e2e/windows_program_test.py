#!/usr/bin/env python3
"""Black-box test of the Windows program under Wine, on a virtual X display: the first run, a
start whose port is taken, an undecodable settings file, a second instance, quitting.

Usage: windows_program_test.py PROGRAM.exe
The Wine prefix is $SENVAR_WINE_PREFIX, else build/wine-e2e (made on first use). The desktop's
opener is this folder's xdg-open, which records the addresses Wine's browser launching hands it.
"""
import os
import re
import socket
import subprocess
import sys
import time
import unittest

from ortak import AYAR_ADRESI, Calistirici, bekle, bos_mu, dinliyor_mu, get

PROGRAM = None
VARSAYILANLAR = ('{\n  "dinle": "127.0.0.1:7777",\n  "everything": "http://127.0.0.1:8888",\n'
                 '  "izinliKoken": "https://senvar.com.tr",\n  "kokler": [],\n  "windowsAcilis": false\n}')


class WindowsProgrami(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.calistirici = Calistirici(PROGRAM)
        cls.ayar = cls.calistirici.ayar
        cls.klasor = cls.calistirici.klasor

    @classmethod
    def tearDownClass(cls):
        cls.calistirici.kapat()

    def setUp(self):
        self.calistirici.temizle()
        self.islemler = []

    def tearDown(self):
        for islem in self.islemler:
            if islem.poll() is None:
                try:
                    islem.durdur(sure=15)
                except subprocess.TimeoutExpired:
                    islem.oldur()

    def baslat(self):
        islem = self.calistirici.baslat()
        self.islemler.append(islem)
        return islem

    def durdur(self, islem):
        # Like an installer does it: a close message to the program's window, which acts as "Kapat".
        return islem.durdur(sure=30)

    def acilan_adresler(self):
        return self.calistirici.acilan_adresler()

    def ayar_yaz(self, metin):
        self.calistirici.ayar_yaz(metin)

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
        durum, _, govde = get(7777, "/ayar/api/config", {"X-Ayar-Token": token})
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
        # Wine's TCP table names no owner for any connection: the program says so once, and only that.
        self.assertLessEqual(hata.count("bağlantıların sahibi denetlenemiyor"), 1, hata)
        self.assertEqual([s for s in hata.splitlines() if "bağlantıların sahibi denetlenemiyor" not in s], [])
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
