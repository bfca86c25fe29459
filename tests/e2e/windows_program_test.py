#!/usr/bin/env python3
"""Black-box test of the Windows program under Wine, on a virtual X display: the first run, a
start whose port is taken, an undecodable settings file, a second instance, quitting.

Usage: windows_program_test.py PROGRAM.exe
The Wine prefix is $SENVAR_WINE_PREFIX, else build/wine-e2e (made on first use). The desktop's
opener is this folder's xdg-open, which records the addresses Wine's browser launching hands it.
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from ortak import (
    KOKEN, ham_cevap, AYAR_ADRESI, KOK, Calistirici, bekle, wine_kullanicisi, bos_mu, dinliyor_mu, get, rehber_satirlari,
    surum_satirlari, denetim_karakteri_tablosu, yerel_olmayan_dinleme, sifir_portlu_dinleme, bos_port, son_yol_klasoru,
    dolu_adreste_yedek_sayfa, bosalan_adrese_gecer, durdur_ve_hemen_baslat, kayit_acik_baglantilarla_sonra_arama)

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
        # One line once serving has begun, and, since Wine's TCP table names no owner for any
        # connection, the line that says so once.
        satirlar = hata.splitlines()
        self.assertLessEqual(hata.count("bağlantıların sahibi denetlenemiyor"), 1, hata)
        self.assertEqual([s for s in satirlar if "bağlantıların sahibi denetlenemiyor" not in s
                          and not re.fullmatch(r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} dinleniyor: 127\.0\.0\.1:7777", s)], [])
        self.assertEqual(len([s for s in satirlar if " dinleniyor: 127.0.0.1:7777" in s]), 1, hata)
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
            # The page opens on a port of the program's own, never at the address the other holds.
            eslesme = re.fullmatch(AYAR_ADRESI, adres)
            self.assertIsNotNone(eslesme, adres)
            self.assertNotEqual(eslesme.group(1), str(port))
            kod, hata = self.durdur(islem)
        self.assertEqual(kod, 0)
        zaman = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "
        self.assertRegex(hata, r"^%sadres kullanımda, yeniden deneniyor: 127\.0\.0\.1:%d\n"
                               r"%ssunucu başlatılamadı: 127\.0\.0\.1:%d dinlenemedi: .+\n"
                               r"%sayar sayfası geçici adreste sunuluyor: 127\.0\.0\.1:%s\n$"
                         % (zaman, port, zaman, port, zaman, eslesme.group(1)))
        # The same lines reached the log file in %LOCALAPPDATA%\Senvar.
        with open(os.path.join(self.calistirici.log_klasoru, "file-server.log"), encoding="utf-8") as f:
            self.assertEqual(f.read(), hata)

    def test_rehberdeki_hata_tablosu(self):
        islem = rehber_satirlari(self, self.calistirici)
        self.islemler.append(islem)
        kod, _ = self.durdur(islem)
        self.assertEqual(kod, 0)

    def kucuk_surucu(self, klasor):
        """H:, a removable drive on `klasor` with a 1 MiB tmpfs mounted there (only root may mount
        one); False when it cannot be had. The prefix's wineserver must start afresh to see it."""
        os.makedirs(klasor, exist_ok=True)
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "senvar-e2e", klasor],
                                               check=False).returncode != 0:
            return False
        self.addCleanup(subprocess.run, ["umount", klasor], check=False)
        onek = self.calistirici.onek
        ortam = self.calistirici.ortam
        baglanti = os.path.join(onek, "dosdevices", "h:")
        if os.path.lexists(baglanti):
            os.remove(baglanti)
        os.symlink(klasor, baglanti)
        self.addCleanup(os.remove, baglanti)
        subprocess.run(["wine", "reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", "h:", "/t", "REG_SZ", "/d", "floppy",
                        "/f"], env=ortam, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return True

    def test_surucu_bilgisi_yukleme_anahtari_yer_ve_artiklar(self):
        """The drive routes the web application needs to tell sticks apart and to write safely: the
        label, serial number and space of each stick (Wine reads a drive's label and serial number
        from the files .windows-label and .windows-serial at its root), a repeated upload written
        once, a program too large refused with 507, and nothing left behind by a killed upload or
        a killed save."""
        usb = self.calistirici.usb
        shutil.rmtree(usb, ignore_errors=True)
        os.makedirs(usb)
        # The other suites of this prefix find E: empty, as it was.
        self.addCleanup(lambda: [os.remove(os.path.join(usb, ad)) for ad in os.listdir(usb)])
        with open(os.path.join(usb, ".windows-label"), "w") as f:
            f.write("MAKINE 3\n")
        with open(os.path.join(usb, ".windows-serial"), "w") as f:
            f.write("1a2b3c4d\n")
        kucuk = os.path.join(self.calistirici.gecici.name, "kucuk-surucu")
        kucuk_var = self.kucuk_surucu(kucuk)
        # Wine reads the drive table, and each drive's label and serial number, once per wineserver.
        subprocess.run(["wineserver", "-k"], env=self.calistirici.ortam, check=False)
        subprocess.run(["wineserver", "-w"], env=self.calistirici.ortam, check=False)
        # What a killed save left beside the settings file.
        os.makedirs(self.klasor, exist_ok=True)
        kayit_artigi = os.path.join(self.klasor, "~senvar-4242-0.tmp")
        with open(kayit_artigi, "w") as f:
            f.write("{")
        port = bos_port()
        self.ayar_yaz({"dinle": f"127.0.0.1:{port}", "everything": f"http://127.0.0.1:{bos_port()}",
                       "izinliKoken": KOKEN, "kokler": ["C:\\yok"]})
        islem = self.baslat()
        self.assertTrue(bekle(lambda: dinliyor_mu(port), 60), "the program does not listen")
        self.assertFalse(os.path.exists(kayit_artigi))
        self.assertTrue(os.path.exists(self.ayar))

        def istek(yontem, hedef, govde=b"", basliklar=""):
            uzunluk = "" if "Transfer-Encoding" in basliklar else f"Content-Length: {len(govde)}\r\n"
            return ham_cevap(port, (f"{yontem} {hedef} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: {KOKEN}\r\n"
                                    f"{basliklar}{uzunluk}Connection: close\r\n\r\n").encode() + govde)

        d, b, g = istek("GET", "/usb/bilgi")
        self.assertEqual((d, b.get("content-type"), b.get("access-control-allow-origin")),
                         (200, "application/json; charset=utf-8", KOKEN))
        bilgiler = {x["surucu"]: x for x in json.loads(g)}
        e = bilgiler["E:"]
        self.assertEqual(list(e), ["surucu", "etiket", "seriNo", "dosyaSistemi", "bos", "toplam"])
        self.assertEqual((e["etiket"], e["seriNo"]), ("MAKINE 3", "1A2B-3C4D"))
        self.assertTrue(e["dosyaSistemi"])
        self.assertTrue(0 < e["bos"] <= e["toplam"], e)
        # G: has no medium; C: is no stick.
        self.assertNotIn("G:", bilgiler)
        self.assertNotIn("C:", bilgiler)
        if kucuk_var:
            self.assertEqual((bilgiler["H:"]["toplam"], bilgiler["H:"]["etiket"]), (1024 * 1024, ""))

        # A repeated upload under one key is written once; the key is one drive and name.
        hedef = "/usb/yaz?surucu=E:&ad=parca&istek=anahtar-e2e-1"
        self.assertEqual(istek("POST", hedef, b"G0 bir")[::2], (200, '{"dosya":"parca.NC"}\n'))
        self.assertEqual(istek("POST", hedef, b"G0 iki")[::2], (200, '{"dosya":"parca.NC"}\n'))
        self.assertEqual(istek("POST", "/usb/yaz?surucu=E:&ad=baska&istek=anahtar-e2e-1", b"G0")[::2],
                         (409, "istek anahtarı başka bir yazmada kullanıldı\n"))
        self.assertEqual(istek("POST", "/usb/yaz?surucu=E:&ad=parca&istek=k%C4%B1sa", b"G0")[::2],
                         (400, "geçersiz istek anahtarı\n"))
        with open(os.path.join(usb, "parca.NC"), "rb") as f:
            self.assertEqual(f.read(), b"G0 bir")

        # A program larger than the free space: refused by its length before anything is written. (E:
        # lies on the machine's own disk, whose free space other programs change: more than its
        # whole size, then.)
        d, _, g = ham_cevap(port, (f"POST /usb/yaz?surucu=E:&ad=parca&uzerineYaz=1 HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                   f"Content-Length: {e['toplam'] + 1}\r\nConnection: close\r\n\r\n").encode() + b"G0")
        self.assertEqual((d, g), (507, "sürücüde yeterli boş yer yok\n"))
        self.assertEqual(sorted(a for a in os.listdir(usb) if not a.startswith(".windows-")), ["parca.NC"])
        if kucuk_var:
            with open(os.path.join(kucuk, "parca.nc"), "wb") as f:
                f.write(b"eski program")
            d, _, g = ham_cevap(port, (f"POST /usb/yaz?surucu=H:&ad=parca.nc&uzerineYaz=1 HTTP/1.1\r\n"
                                       f"Host: 127.0.0.1:{port}\r\nContent-Length: {2 * 1024 * 1024}\r\n"
                                       "Connection: close\r\n\r\n").encode() + b"G0")
            self.assertEqual((d, g), (507, "sürücüde yeterli boş yer yok\n"))
            parcali = b"".join(b"10000\r\n" + b"x" * 0x10000 + b"\r\n" for _ in range(32)) + b"0\r\n\r\n"
            for ek in ("&uzerineYaz=1", ""):
                with self.subTest(ek=ek):
                    d, _, g = istek("POST", "/usb/yaz?surucu=H:&ad=parca.nc" + ek, parcali, "Transfer-Encoding: chunked\r\n")
                    self.assertEqual((d, g), (507, "sürücüde yeterli boş yer yok\n"))
                    self.assertEqual(sorted(os.listdir(kucuk)), ["parca.nc"])
                    with open(os.path.join(kucuk, "parca.nc"), "rb") as f:
                        self.assertEqual(f.read(), b"eski program")

        # An upload killed midway leaves its temporary file; the next listing removes it.
        with socket.create_connection(("127.0.0.1", port), timeout=15) as s:
            s.sendall((f"POST /usb/yaz?surucu=E:&ad=yarim HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                       "Content-Length: 10000000\r\n\r\n").encode() + b"x" * (1024 * 1024))
            gecici = lambda: [a for a in os.listdir(usb) if a.startswith(".senvar-yukleme-")]
            self.assertTrue(bekle(lambda: gecici() and os.path.getsize(os.path.join(usb, gecici()[0])) > 0, 30), os.listdir(usb))
            os.kill(islem.pid(), signal.SIGKILL)
            islem.wait(timeout=30)
        self.assertTrue(gecici())
        # Wine keeps a killed process in its table, where `taskkill /im` would find it before the
        # next one: the prefix starts afresh.
        subprocess.run(["wineserver", "-k"], env=self.calistirici.ortam, check=False)
        subprocess.run(["wineserver", "-w"], env=self.calistirici.ortam, check=False)
        islem = self.baslat()
        self.assertTrue(bekle(lambda: dinliyor_mu(port), 60), "the program does not listen")
        d, _, g = istek("GET", "/usb/nc?surucu=e:")
        self.assertEqual((d, json.loads(g)), (200, [{"name": "parca.NC", "size": 6}]))
        self.assertEqual(gecici(), [])
        self.assertEqual(self.durdur(islem)[0], 0)

    def test_surum(self):
        islem = surum_satirlari(self, self.calistirici)
        self.islemler.append(islem)
        kod, _ = self.durdur(islem)
        self.assertEqual(kod, 0)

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

    def test_denetim_karakterleri_hicbir_yolda_gecmez(self):
        denetim_karakteri_tablosu(self, self.calistirici)

    def test_yerel_olmayan_dinleme_adresi_dinlenmez(self):
        yerel_olmayan_dinleme(self, self.calistirici)

    def test_sifir_portlu_dinleme_adresi_dinlenmez(self):
        sifir_portlu_dinleme(self, self.calistirici)

    def test_acilan_dosyanin_gercek_yolu_denetlenir(self):
        # The folders are Unix ones, reached through Z:; Wine follows their links as Windows
        # follows a junction, and names the file it opened by where it really lies.
        ana = tempfile.TemporaryDirectory()
        self.addCleanup(ana.cleanup)
        kok, satirlar = son_yol_klasoru(ana.name)
        port = bos_port()
        self.ayar_yaz({"dinle": f"127.0.0.1:{port}", "kokler": [self.calistirici.yol(kok)]})
        islem = self.baslat()
        self.assertTrue(bekle(lambda: dinliyor_mu(port)), islem.log())
        for yol, durum, govde in satirlar:
            with self.subTest(yol=yol):
                hedef = "/dosya?yol=" + urllib.parse.quote(self.calistirici.yol(yol), safe="")
                self.assertEqual(get(port, hedef)[::2], (durum, govde))
        self.assertEqual(self.durdur(islem)[0], 0)

    def test_kayit_acik_baglantilarla_sonra_arama(self):
        kayit_acik_baglantilarla_sonra_arama(self, self.calistirici)

    def test_acik_baglantilarla_durdurup_hemen_baslatma(self):
        durdur_ve_hemen_baslat(self, self.calistirici)

    def test_dolu_adreste_ayar_sayfasi_kendi_portunda(self):
        dolu_adreste_yedek_sayfa(self, self.calistirici)

    def test_bosalan_ayarli_adrese_kendisi_gecer(self):
        gecen = bosalan_adrese_gecer(self, self.calistirici)
        print(f"\n  serving at the freed address {gecen:.1f} s after its release", file=sys.stderr)

    def calistir_ve_bitir(self, *secenekler):
        """Runs the program with `secenekler` to its end: (exit code, standard output, standard
        error). Files, not pipes: Wine's system processes would hold a pipe open."""
        import tempfile
        with tempfile.TemporaryFile() as cikti, tempfile.TemporaryFile() as hata:
            kod = subprocess.run(["wine", PROGRAM, *secenekler], env=self.calistirici.ortam, stdin=subprocess.DEVNULL,
                                 stdout=cikti, stderr=hata, timeout=60).returncode
            cikti.seek(0)
            hata.seek(0)
            return kod, cikti.read().decode("utf-8"), hata.read().decode("utf-8", "replace")

    def test_masaustu_yoksa_loga_yazar_ve_hata_koduyla_biter(self):
        """Without a desktop no window can be made (here: no X display, in a prefix of its own, whose
        wineserver no display reaches): the program says why in its log and ends with exit code 5,
        instead of serving unseen with no way to quit."""
        paylasilan = os.environ.get("SENVAR_WINE_PREFIX")
        onek = paylasilan + "-masaustsuz" if paylasilan else os.path.join(KOK, "build", "wine-masaustsuz")
        subprocess.run([os.path.join(KOK, "scripts", "wine-prefix"), onek], check=True)
        port = bos_port()
        klasor = os.path.join(wine_kullanicisi(onek), "AppData", "Roaming", "Senvar")
        os.makedirs(klasor, exist_ok=True)
        with open(os.path.join(klasor, "file-server.json"), "w", encoding="utf-8") as f:
            f.write('{"dinle": "127.0.0.1:%d"}' % port)
        ortam = {k: v for k, v in self.calistirici.ortam.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        ortam["WINEPREFIX"] = onek
        with tempfile.TemporaryFile() as hata:
            kod = subprocess.run(["wine", PROGRAM], env=ortam, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=hata, timeout=120).returncode
            hata.seek(0)
            log = hata.read().decode("utf-8", "replace")
        self.assertEqual(kod, 5, log)
        self.assertRegex(log, r"\d{2}:\d{2}:\d{2} tepsi simgesi kurulamadı, program kapanıyor \(Windows oturumunda "
                              r"masaüstü yok mu\?\): .+\n")
        self.assertFalse(dinliyor_mu(port))

    def test_yardim_ve_surum(self):
        with open(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                               "CMakeLists.txt"), encoding="utf-8") as f:
            surum = re.search(r"^project\([^)]*VERSION ([0-9.]+)", f.read(), re.M).group(1)
        self.assertEqual(self.calistir_ve_bitir("--version")[:2], (0, f"Senvar Dosya Sunucusu {surum}\n"))
        kod, cikti, _ = self.calistir_ve_bitir("--help")
        self.assertEqual(kod, 0)
        self.assertTrue(cikti.startswith(f"Senvar Dosya Sunucusu {surum}\n"), cikti)
        self.assertIn("Kullanım:", cikti)
        self.assertIn("--windows-acilis=1", cikti)
        # Neither starts a server nor writes settings.
        self.assertFalse(os.path.exists(self.ayar))
        # An option it does not know is refused with its exit code.
        kod, cikti, hata = self.calistir_ve_bitir("--surum")
        self.assertEqual((kod, cikti), (1, ""))
        self.assertIn("bilinmeyen seçenek: --surum", hata)

    def test_log_yerel_klasorde_eskisi_bir_kez_tasinir(self):
        port = bos_port()
        # A log of an earlier version beside the settings, in the roaming folder.
        self.ayar_yaz('{"dinle": "127.0.0.1:%d"}' % port)
        eski = os.path.join(self.klasor, "file-server.log")
        with open(eski, "w", encoding="utf-8") as f:
            f.write("2020/01/02 03:04:05 eski satır\n")
        yeni = os.path.join(self.calistirici.log_klasoru, "file-server.log")
        for tur in range(2):
            islem = self.baslat()
            self.assertTrue(bekle(lambda: dinliyor_mu(port)))
            kod, hata = self.durdur(islem)
            self.assertEqual(kod, 0)
            self.assertTrue(bekle(lambda: not dinliyor_mu(port), 10))
            if tur == 0:
                self.assertFalse(os.path.exists(eski))
            with open(yeni, encoding="utf-8") as f:
                icerik = f.read()
            self.assertEqual(icerik.count("eski satır"), 1, icerik)
            self.assertTrue(icerik.startswith("2020/01/02 03:04:05 eski satır\n"), icerik)
            self.assertEqual(icerik.count(" dinleniyor: 127.0.0.1:%d\n" % port), tur + 1, icerik)
            if tur == 0:
                # A log already in the new place is never replaced by an old one that turns up.
                with open(eski, "w", encoding="utf-8") as f:
                    f.write("2020/01/02 03:04:05 ikinci eski\n")
                eski_icerik = "2020/01/02 03:04:05 ikinci eski\n"
        with open(eski, encoding="utf-8") as f:
            self.assertEqual(f.read(), eski_icerik)
        # The settings file stays in the roaming folder.
        self.assertTrue(os.path.exists(self.ayar))

    def test_tarayici_sistem_klasorundeki_rundll32_ile_acilir(self):
        # A rundll32.exe planted beside the program (a folder the user can write to) is not run:
        # the planted one is a copy of the program, which would log the option it does not know.
        # A start whose port is taken opens the settings page.
        import shutil
        import tempfile
        with tempfile.TemporaryDirectory() as klasor, socket.socket() as tutan:
            tutan.bind(("127.0.0.1", 0))
            tutan.listen()
            self.ayar_yaz('{"dinle": "127.0.0.1:%d"}' % tutan.getsockname()[1])
            program = os.path.join(klasor, os.path.basename(PROGRAM))
            shutil.copyfile(PROGRAM, program)
            shutil.copyfile(PROGRAM, os.path.join(klasor, "rundll32.exe"))
            with open(os.path.join(klasor, "stderr"), "wb") as log:
                islem = subprocess.Popen(["wine", program], cwd=klasor, env=self.calistirici.ortam,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
            try:
                acildi = bekle(lambda: self.acilan_adresler(), 30)
                # What a planted copy would have written has had the time to arrive.
                time.sleep(2)
            finally:
                self.calistirici.kapat_iste()
                kod = islem.wait(timeout=30)
            self.assertEqual(kod, 0)
            with open(os.path.join(self.calistirici.log_klasoru, "file-server.log"), encoding="utf-8") as f:
                self.assertNotIn("bilinmeyen seçenek", f.read())
            self.assertTrue(acildi, "the settings page was not opened")
            self.assertRegex(self.acilan_adresler()[0][1], AYAR_ADRESI)

if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
