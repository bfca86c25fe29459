#!/usr/bin/env python3
"""Black-box test of the built program: first run, search relay, quitting.

Usage: program_test.py PROGRAM [WRAPPER...]
PROGRAM is started with AppData pointing at a fresh folder; nothing else of the machine is used
but loopback ports.
"""
import os
import socket
import sys
import tempfile
import time
import unittest
import urllib.parse

from ortak import (
    Calistirici, bekle_dinlesin, bos_mu, bos_port, get, rehber_satirlari, surum_satirlari,
    denetim_karakteri_tablosu, yerel_olmayan_dinleme, sifir_portlu_dinleme, son_yol_klasoru, dolu_adreste_yedek_sayfa, bosalan_adrese_gecer,
    durdur_ve_hemen_baslat, kayit_acik_baglantilarla_sonra_arama)

PROGRAM = None
ULASILAMADI = "Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?\n"


class Program(unittest.TestCase):
    def setUp(self):
        self.calistirici = Calistirici(PROGRAM)
        # Under Wine the settings live in the prefix, from one test (and one run) to the next: each
        # test starts without them, as a fresh folder gives it natively.
        self.calistirici.temizle()
        self.ayar = self.calistirici.ayar
        self.islem = None

    def tearDown(self):
        if self.islem:
            self.islem.oldur()
        self.calistirici.kapat()

    def baslat(self):
        # The desktop's opener is this folder's xdg-open, which records what it is given.
        self.acilanlar = self.calistirici.acilanlar
        self.islem = self.calistirici.baslat()

    def durdur(self):
        return self.islem.durdur(sure=10)

    def test_ilk_calistirma_varsayilanlari_yazar(self):
        if not bos_mu(7777):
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
        self.calistirici.ayar_yaz({"dinle": f"127.0.0.1:{port}", "everything": f"http://127.0.0.1:{arama_portu}",
                                   "izinliKoken": "https://uygulama.example", "kokler": ["/tmp"]})
        self.baslat()
        self.assertTrue(bekle_dinlesin(port))
        durum, basliklar, govde = get(port, "/?search=abc", {"Origin": "https://uygulama.example"})
        self.assertEqual((durum, govde), (502, ULASILAMADI))
        self.assertEqual(basliklar.get("Access-Control-Allow-Origin"), "https://uygulama.example")
        self.assertEqual(get(port, "/", {"Origin": "https://baska.example"})[0], 403)
        kod, hata = self.durdur()
        self.assertEqual(kod, 0)
        self.assertRegex(hata, r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} everything'e ulaşılamadı: ")

    def test_rehberdeki_hata_tablosu(self):
        self.acilanlar = self.calistirici.acilanlar
        self.islem = rehber_satirlari(self, self.calistirici)
        kod, _ = self.durdur()
        self.assertEqual(kod, 0)

    def test_surum(self):
        self.acilanlar = self.calistirici.acilanlar
        self.islem = surum_satirlari(self, self.calistirici)
        kod, _ = self.durdur()
        self.assertEqual(kod, 0)

    def test_olen_kaydin_gecici_dosyasi_baslangicta_silinir(self):
        # What a save killed with SIGKILL leaves beside the settings file, as each build names it.
        artik = "~senvar-4242-0.tmp" if self.calistirici.wine else "file-server.json.tmp-4242-0"
        baska = "file-server.json.yedek"
        port = bos_port()
        self.calistirici.ayar_yaz({"dinle": f"127.0.0.1:{port}", "everything": f"http://127.0.0.1:{bos_port()}",
                                   "izinliKoken": "https://uygulama.example", "kokler": []})
        for ad in (artik, baska):
            with open(os.path.join(self.calistirici.klasor, ad), "w") as f:
                f.write('{"dinle": ')
        self.baslat()
        self.assertTrue(bekle_dinlesin(port, 60))
        kalan = set(os.listdir(self.calistirici.klasor))
        self.assertNotIn(artik, kalan)
        self.assertLessEqual({"file-server.json", baska}, kalan)
        kod, _ = self.durdur()
        self.assertEqual(kod, 0)

    def test_bozuk_ayar_dosyasi_yeniden_yazilmaz(self):
        self.calistirici.ayar_yaz('{"dinle": 5}')
        if not bos_mu(7777):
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
            self.calistirici.ayar_yaz({"dinle": f"127.0.0.1:{port}"})
            self.baslat()
            # The address in use is tried again for about 5 s first.
            son = time.monotonic() + 20
            while "sunucu başlatılamadı" not in self.islem.log() and time.monotonic() < son:
                time.sleep(0.1)
            kod, hata = self.durdur()
        self.assertEqual(kod, 0)
        self.assertIn(f"sunucu başlatılamadı: 127.0.0.1:{port}", hata)

    def test_denetim_karakterleri_hicbir_yolda_gecmez(self):
        denetim_karakteri_tablosu(self, self.calistirici)

    def test_yerel_olmayan_dinleme_adresi_dinlenmez(self):
        yerel_olmayan_dinleme(self, self.calistirici)

    def test_sifir_portlu_dinleme_adresi_dinlenmez(self):
        sifir_portlu_dinleme(self, self.calistirici)

    def test_acilan_dosyanin_gercek_yolu_denetlenir(self):
        ana = tempfile.TemporaryDirectory()
        self.addCleanup(ana.cleanup)
        kok, satirlar = son_yol_klasoru(ana.name)
        port = bos_port()
        self.calistirici.ayar_yaz({"dinle": f"127.0.0.1:{port}", "izinliKoken": "https://uygulama.example",
                                   "kokler": [kok]})
        self.baslat()
        self.assertTrue(bekle_dinlesin(port))
        for yol, durum, govde in satirlar:
            with self.subTest(yol=yol):
                self.assertEqual(get(port, "/dosya?yol=" + urllib.parse.quote(yol, safe=""))[::2], (durum, govde))
        self.assertEqual(self.durdur()[0], 0)

    def test_kayit_acik_baglantilarla_sonra_arama(self):
        kayit_acik_baglantilarla_sonra_arama(self, self.calistirici)

    def test_acik_baglantilarla_durdurup_hemen_baslatma(self):
        durdur_ve_hemen_baslat(self, self.calistirici)

    def test_dolu_adreste_ayar_sayfasi_kendi_portunda(self):
        dolu_adreste_yedek_sayfa(self, self.calistirici)

    def test_bosalan_ayarli_adrese_kendisi_gecer(self):
        gecen = bosalan_adrese_gecer(self, self.calistirici)
        print(f"\n  serving at the freed address {gecen:.1f} s after its release", file=sys.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
