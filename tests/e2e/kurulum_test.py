#!/usr/bin/env python3
"""The per-user installer under Wine, for real, on a virtual X display: a silent installation that has
the program record the start-with-Windows choice in its settings file and the Run value, the
installed program answering with that choice, an upgrade over the running program that starts it
again, the start-with-Windows option, a silent uninstallation over the running program that keeps
the settings; then through its pages
(keys sent with xdotool): an installation whose finish page starts the program, and an
uninstallation with the settings ticked for removal. The steps build on each other and run in
order; a failed step skips the ones after it.

Usage: kurulum_test.py INSTALLER.exe
INSTALLER.exe is dist/senvar-dosya-sunucusu-kurulum-<version>.exe; when the program file
senvar-dosya-sunucusu.exe lies beside it, the installed copy is compared with it byte for byte.
The Wine prefix is $SENVAR_WINE_PREFIX, else build/wine-kurulum (made on first use); whatever an
earlier run left installed there is removed first. Everything the test starts is ended at its end
(and after three minutes at the latest).
"""
import functools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

import ortak
from ortak import Ekran, dinliyor_mu, get, wine_kullanicisi, wine_oneki, wine_ortami, wine_surecleri

KURULUM = None
PROGRAM_ADI = "senvar-dosya-sunucusu.exe"
KALDIRMA = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\SenvarDosyaSunucusu"
RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_DEGERI = "SenvarDosyaSunucusu"
AYAR_ADRESI = r"http://127\.0\.0\.1:7777/ayar\?t=([0-9a-f]{32})"
SURE_SINIRI = 180
bekle = functools.partial(ortak.bekle, aralik=0.2)
# Connections still in TIME_WAIT do not keep the port from the next start.
bos_mu = functools.partial(ortak.bos_mu, time_wait_sayilmaz=True)


class Kurulum(unittest.TestCase):
    adim = 0
    port_bos = True
    program = None

    @classmethod
    def setUpClass(cls):
        # Cleanups run in reverse order, also when this set-up fails half-way.
        cls.gecici = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.gecici.cleanup)
        cls.onek = wine_oneki("wine-kurulum")
        cls.ekran = Ekran()
        cls.addClassCleanup(cls.ekran.kapat)
        cls.acilanlar = os.path.join(cls.gecici.name, "acilanlar")
        # No menu builder: it would copy the Start-menu shortcut into this machine's own menus.
        cls.ortam = wine_ortami(cls.onek, cls.ekran, cls.acilanlar, "mscoree,mshtml=;winemenubuilder.exe=d")
        kullanici = wine_kullanicisi(cls.onek)
        ad = os.path.basename(kullanici)
        cls.klasor = os.path.join(kullanici, "AppData", "Local", "Programs", "Senvar Dosya Sunucusu")
        cls.win_klasor = rf"C:\users\{ad}\AppData\Local\Programs\Senvar Dosya Sunucusu"
        cls.win_program = cls.win_klasor + "\\" + PROGRAM_ADI
        cls.kisayol = os.path.join(kullanici, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                   "Senvar Dosya Sunucusu.lnk")
        cls.ayar_klasoru = os.path.join(kullanici, "AppData", "Roaming", "Senvar")

        # A clean user: nothing left from an earlier run.
        subprocess.run(["wineserver", "-k"], env=cls.ortam, check=False)
        subprocess.run(["wineserver", "-w"], env=cls.ortam, check=False)
        cls.addClassCleanup(subprocess.run, ["wineserver", "-k"], env=cls.ortam, check=False)
        for klasor in (cls.klasor, cls.ayar_klasoru):
            shutil.rmtree(klasor, ignore_errors=True)
        if os.path.exists(cls.kisayol):
            os.remove(cls.kisayol)
        # Wine ends its system processes whenever no program of the prefix runs, and the next start
        # brings them up again, seconds each time: one idle console keeps them up meanwhile.
        cls.tutucu = subprocess.Popen(["wine", "cmd"], env=cls.ortam, stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.addClassCleanup(cls.bitir, cls.tutucu, kapat=cls.tutucu.stdin.close)
        cls.wine("reg", "delete", KALDIRMA, "/f")
        cls.wine("reg", "delete", RUN, "/v", RUN_DEGERI, "/f")
        cls.addClassCleanup(cls.programi_bitir)

    @classmethod
    def bitir(cls, islem, kapat):
        kapat()
        try:
            islem.wait(timeout=15)
        except subprocess.TimeoutExpired:
            islem.kill()
            islem.wait()

    @classmethod
    def programi_bitir(cls):
        if cls.program is not None and cls.program.poll() is None:
            cls.bitir(cls.program, lambda: cls.wine("taskkill", "/im", PROGRAM_ADI))

    def setUp(self):
        numara = int(re.match(r"test_(\d+)_", self._testMethodName).group(1))
        if type(self).adim != numara - 1:
            self.skipTest("an earlier step did not succeed")

    def tamam(self):
        type(self).adim += 1

    @classmethod
    def wine(cls, *arguman, sure=60):
        """Runs a Windows program to its end: (exit code, standard output)."""
        # Output goes through a file, not a pipe: Wine's system processes, started by whichever
        # program comes first, inherit its handles and would hold a pipe open for as long as they run.
        with tempfile.TemporaryFile() as cikti:
            kod = subprocess.run(["wine", *arguman], env=cls.ortam, stdin=subprocess.DEVNULL, stdout=cikti,
                                 stderr=subprocess.DEVNULL, timeout=sure).returncode
            cikti.seek(0)
            return kod, cikti.read().decode("utf-8", "replace")

    def kayit(self, anahtar):
        """The values of a registry key as {name: (type, data)}; None when the key does not exist."""
        kod, cikti = self.wine("reg", "query", anahtar)
        if kod != 0:
            return None
        degerler = {}
        for satir in cikti.splitlines():
            eslesme = re.fullmatch(r" {4}(.+?) {4}(REG_[A-Z_]+)(?: {4}(.*))?", satir.rstrip("\r"))
            if eslesme:
                degerler[eslesme.group(1)] = (eslesme.group(2), eslesme.group(3) or "")
        return degerler

    def run_degeri(self):
        return (self.kayit(RUN) or {}).get(RUN_DEGERI)

    def kur(self, *secenek):
        return self.wine(KURULUM, "/S", *secenek, sure=90)[0]

    def program_baslat(self):
        # As Windows starts it from the Run value: by its installed path.
        type(self).program = subprocess.Popen(["wine", self.win_program], env=self.ortam,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.program

    def acilan_adresler(self):
        if not os.path.exists(self.acilanlar):
            return []
        with open(self.acilanlar, encoding="utf-8") as f:
            return [satir.split(" ", 1)[1] for satir in f.read().splitlines()]

    def ayar_dosyasi(self):
        with open(os.path.join(self.ayar_klasoru, "file-server.json"), encoding="utf-8") as f:
            return json.load(f)

    def calisiyor_mu(self):
        """The installed program runs and listens (when the port could be had)."""
        return bool(self.program_kimlikleri()) and (not self.port_bos or dinliyor_mu(7777))

    def program_kimlikleri(self):
        """Process ids of the installed program running in this test's prefix (whoever started it)."""
        return wine_surecleri(self.onek, PROGRAM_ADI)

    def pencere(self, ad, sure=30.0):
        """The X window whose title matches `ad`, waited for; None when none came."""
        bulunan = []

        def ara():
            sonuc = subprocess.run(["xdotool", "search", "--name", ad], env=self.ortam, capture_output=True,
                                   text=True, timeout=10)
            bulunan[:] = sonuc.stdout.split()
            return bool(bulunan)

        return bulunan[0] if bekle(ara, sure) else None

    def tuslar(self, pencere, *tuslar):
        # Sent in one go: X delivers them in order, each after the page the one before it opened.
        subprocess.run(["xdotool", "windowfocus", "--sync", pencere, "key", *tuslar], env=self.ortam,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def kurulu_program_dogru(self):
        program = os.path.join(self.klasor, PROGRAM_ADI)
        self.assertTrue(os.path.isfile(program))
        self.assertTrue(os.path.isfile(os.path.join(self.klasor, "kaldir.exe")))
        yanindaki = os.path.join(os.path.dirname(KURULUM), PROGRAM_ADI)
        if os.path.exists(yanindaki):
            with open(program, "rb") as a, open(yanindaki, "rb") as b:
                self.assertTrue(a.read() == b.read(), "the installed program differs from the released one")

    def test_1_sessiz_kurulum(self):
        self.assertEqual(self.kur(), 0)
        self.kurulu_program_dogru()

        # The Start-menu shortcut leads to the installed program.
        self.assertTrue(os.path.isfile(self.kisayol), self.kisayol)
        with open(self.kisayol, "rb") as f:
            lnk = f.read().lower()
        hedef = self.win_program.lower()
        self.assertTrue(hedef.encode("utf-16-le") in lnk or hedef.encode() in lnk,
                        "the shortcut does not hold the program's path")

        surum = re.search(r"kurulum-(\d+\.\d+\.\d+)\.exe$", KURULUM).group(1)
        degerler = self.kayit(KALDIRMA)
        self.assertIsNotNone(degerler, "no Uninstall key")
        beklenen = {
            "DisplayName": ("REG_SZ", "Senvar Dosya Sunucusu"),
            "DisplayIcon": ("REG_SZ", self.win_program + ",0"),
            "DisplayVersion": ("REG_SZ", surum),
            "Publisher": ("REG_SZ", "Senvar"),
            "InstallLocation": ("REG_SZ", self.win_klasor),
            "UninstallString": ("REG_SZ", f'"{self.win_klasor}\\kaldir.exe"'),
            "QuietUninstallString": ("REG_SZ", f'"{self.win_klasor}\\kaldir.exe" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        for ad, deger in beklenen.items():
            self.assertEqual(degerler.get(ad), deger, ad)
        tur, boyut = degerler["EstimatedSize"]
        self.assertEqual(tur, "REG_DWORD")
        kb = os.path.getsize(os.path.join(self.klasor, PROGRAM_ADI)) // 1024
        self.assertTrue(kb <= int(boyut, 16) <= kb + 1024, f"EstimatedSize {boyut} for a program of {kb} KiB")

        # Ticked by default, also when silent: the program itself wrote the value, and its settings
        # file (the defaults, as there was none) says so too.
        self.assertEqual(self.run_degeri(), ("REG_SZ", f'"{self.win_program}"'))
        self.assertEqual(self.ayar_dosyasi(), {"dinle": "127.0.0.1:7777", "everything": "http://127.0.0.1:8888",
                                               "izinliKoken": "https://senvar.com.tr", "kokler": [],
                                               "windowsAcilis": True})
        # Recording the choice started no program.
        self.assertEqual(self.program_kimlikleri(), [])
        self.tamam()

    def test_2_kurulan_program_calisir(self):
        type(self).port_bos = bekle(lambda: bos_mu(7777), 10)
        program = self.program_baslat()
        if not self.port_bos:
            # The program still runs (without a listener) for the upgrade that follows.
            self.tamam()
            self.skipTest("127.0.0.1:7777 is in use on this machine")
        self.assertTrue(bekle(lambda: dinliyor_mu(7777) or program.poll() is not None), "nothing listens on 7777")
        self.assertIsNone(program.poll())
        # The settings page, as the user opens it (a second start hands over to the running copy):
        # it shows the start with Windows that the installation set up.
        self.assertEqual(self.wine(self.win_program)[0], 0)
        self.assertTrue(bekle(lambda: self.acilan_adresler()), "the settings page was not opened")
        eslesme = re.fullmatch(AYAR_ADRESI, self.acilan_adresler()[-1])
        self.assertIsNotNone(eslesme, self.acilan_adresler())
        token = {"X-Ayar-Token": eslesme.group(1)}
        durum, _, govde = get(7777, "/ayar/api/config", token)
        self.assertEqual(durum, 200, govde)
        ayar = json.loads(govde)
        self.assertEqual((ayar["dinle"], ayar["windowsAcilis"]), ("127.0.0.1:7777", True))
        # A save of what the page shows keeps the start with Windows.
        istek = urllib.request.Request("http://127.0.0.1:7777/ayar/api/kaydet", data=govde.encode(), headers=token,
                                       method="POST")
        with urllib.request.urlopen(istek, timeout=15) as cevap:
            self.assertEqual(cevap.status, 200)
        self.assertEqual(self.run_degeri(), ("REG_SZ", f'"{self.win_program}"'))
        self.assertTrue(self.ayar_dosyasi()["windowsAcilis"])
        # The restart that follows a save, so that the upgrade meets a settled program.
        time.sleep(1)
        self.assertTrue(bekle(lambda: dinliyor_mu(7777)), "nothing listens after the save")
        self.tamam()

    def test_3_calisirken_yukseltme(self):
        program = self.program
        self.assertIsNone(program.poll(), "the installed program is not running")
        dosya = os.path.join(self.klasor, PROGRAM_ADI)
        once = os.stat(dosya).st_ctime_ns
        acilan = len(self.acilan_adresler())
        self.assertEqual(self.kur(), 0)
        # The installer asked the program to quit and waited for it, as its "Kapat" does.
        self.assertEqual(program.wait(timeout=15), 0)
        self.assertNotEqual(os.stat(dosya).st_ctime_ns, once, "the program file was not written again")
        self.kurulu_program_dogru()
        self.assertEqual(self.kayit(KALDIRMA).get("InstallLocation"), ("REG_SZ", self.win_klasor))
        self.assertEqual(self.run_degeri(), ("REG_SZ", f'"{self.win_program}"'))
        # The silent upgrade started the program it closed again, and no settings page opened.
        self.assertTrue(bekle(self.calisiyor_mu, 30), "the upgrade did not start the program again")
        time.sleep(2)
        self.assertEqual(len(self.acilan_adresler()), acilan, self.acilan_adresler())
        self.assertEqual(len(self.program_kimlikleri()), 1, self.program_kimlikleri())
        self.tamam()

    def test_4_otomatik_baslatma_secenegi(self):
        satirlar = [
            # (option, exit code, Run value there and the settings' choice afterwards)
            ("/AUTOSTART=0", 0, False),
            ("/AUTOSTART=evet", 2, False),  # refused, nothing changes
            ("/AUTOSTART=1", 0, True),
        ]
        for secenek, kod, var in satirlar:
            with self.subTest(secenek=secenek):
                self.assertEqual(self.kur(secenek), kod)
                self.assertEqual(self.run_degeri() is not None, var)
                self.assertEqual(self.ayar_dosyasi()["windowsAcilis"], var)
                # Each upgrade leaves the program running as it found it.
                self.assertTrue(bekle(self.calisiyor_mu, 30), "the program does not run after the upgrade")
        self.assertEqual(self.run_degeri(), ("REG_SZ", f'"{self.win_program}"'))
        self.kurulu_program_dogru()
        self.tamam()

    def test_5_sessiz_kaldirma(self):
        # The program the last upgrade started again runs.
        self.assertTrue(bekle(self.calisiyor_mu, 30), "the installed program is not running")

        komut = self.kayit(KALDIRMA)["QuietUninstallString"][1]
        eslesme = re.fullmatch(r'"([^"]+)" (.*)', komut)
        self.assertIsNotNone(eslesme, komut)
        # The uninstaller runs from a copy of itself in the temporary folder and returns at once.
        self.assertEqual(self.wine(eslesme.group(1), *eslesme.group(2).split())[0], 0)
        self.assertTrue(bekle(lambda: self.kayit(KALDIRMA) is None, 60), "the Uninstall key is still there")
        self.assertTrue(bekle(lambda: not self.program_kimlikleri(), 15), "the program still runs")

        self.assertIsNone(self.run_degeri())
        self.assertFalse(os.path.exists(self.klasor), os.listdir(self.klasor) if os.path.isdir(self.klasor) else "")
        self.assertFalse(os.path.exists(self.kisayol))
        # Silent: the user's settings stay.
        self.assertTrue(os.path.isfile(os.path.join(self.ayar_klasoru, "file-server.json")))
        self.tamam()

    def test_6_elle_kurulum_simdi_baslatir(self):
        kurucu = subprocess.Popen(["wine", KURULUM], env=self.ortam, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            pencere = self.pencere("Senvar Dosya Sunucusu Kurulumu")
            self.assertIsNotNone(pencere, "no installer window")
            # The defaults all the way: folder, components, then "Bitir" with "run now" ticked. A key
            # that comes while the files are being copied is dropped, so keep pressing.
            son = time.monotonic() + 60
            while kurucu.poll() is None and time.monotonic() < son:
                self.tuslar(pencere, "Return")
                time.sleep(1)
            self.assertEqual(kurucu.wait(timeout=10), 0)
        finally:
            if kurucu.poll() is None:
                kurucu.kill()
                kurucu.wait()
        self.kurulu_program_dogru()
        self.assertEqual(self.run_degeri(), ("REG_SZ", f'"{self.win_program}"'))
        self.assertTrue(bekle(self.program_kimlikleri), "the finish page did not start the program")
        self.tamam()

    def test_7_elle_kaldirma_ayarlari_da_siler(self):
        self.assertTrue(self.program_kimlikleri(), "the program is not running")
        ayar = os.path.join(self.ayar_klasoru, "file-server.json")
        self.assertTrue(os.path.isfile(ayar))
        self.assertEqual(self.wine(self.win_klasor + "\\kaldir.exe")[0], 0)
        pencere = self.pencere("Senvar Dosya Sunucusu Kald")
        self.assertIsNotNone(pencere, "no uninstaller window")
        # Confirmation page, then on the components page the second entry ticked, then "Kaldır".
        self.tuslar(pencere, "Return", "Down", "space", "Return")
        self.assertTrue(bekle(lambda: self.kayit(KALDIRMA) is None, 60), "the Uninstall key is still there")

        def kapandi():
            self.tuslar(pencere, "Return")  # "Kapat" on the last page
            return self.pencere("Senvar Dosya Sunucusu Kald", 0.5) is None

        self.assertTrue(bekle(kapandi, 30), "the uninstaller's window stays")
        self.assertTrue(bekle(lambda: not self.program_kimlikleri(), 15), "the program still runs")
        self.assertFalse(os.path.exists(self.ayar_klasoru), os.listdir(self.ayar_klasoru)
                         if os.path.isdir(self.ayar_klasoru) else "")
        self.assertFalse(os.path.exists(self.klasor))
        self.assertFalse(os.path.exists(self.kisayol))
        self.assertIsNone(self.run_degeri())
        self.tamam()


def sure_doldu(*_):
    raise TimeoutError(f"the installer test took longer than {SURE_SINIRI} s")


if __name__ == "__main__":
    KURULUM = os.path.abspath(sys.argv.pop(1))
    signal.signal(signal.SIGALRM, sure_doldu)
    signal.alarm(SURE_SINIRI)
    unittest.main(verbosity=2)
