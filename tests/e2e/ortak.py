"""Shared pieces of the black-box tests: free ports and waiting, reading replies, a stand-in for
the search server, a virtual display, and the runner that starts the program under test, natively
or (a .exe) under Wine, and reads its process's descriptors, memory and log.
"""
import glob
import json
import os
import re
import resource
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

E2E = os.path.dirname(os.path.abspath(__file__))
KOK = os.path.abspath(os.path.join(E2E, "..", ".."))
KOKEN = "https://uygulama.example"
AYAR_ADRESI = r"http://127\.0\.0\.1:(\d+)/ayar\?t=([0-9a-f]{32})"


def bos_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bos_mu(port, time_wait_sayilmaz=False):
    """True when the port can be bound; with `time_wait_sayilmaz`, connections still in TIME_WAIT
    do not count."""
    with socket.socket() as s:
        if time_wait_sayilmaz:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def dinliyor_mu(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def bekle(kosul, sure=30.0, aralik=0.1):
    son = time.monotonic() + sure
    while time.monotonic() < son:
        if kosul():
            return True
        time.sleep(aralik)
    return False


def bekle_dinlesin(port, sure=20.0):
    return bekle(lambda: dinliyor_mu(port), sure, 0.05)


def get(port, yol, basliklar=None):
    """GET over a new connection: (status, headers, body as text)."""
    istek = urllib.request.Request(f"http://127.0.0.1:{port}{yol}", headers=basliklar or {})
    try:
        with urllib.request.urlopen(istek, timeout=15) as y:
            return y.status, dict(y.headers), y.read().decode()
    except urllib.error.HTTPError as h:
        return h.code, dict(h.headers), h.read().decode()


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


def sifirla(s):
    """Makes the socket's close a reset (SO_LINGER on, zero seconds)."""
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def birak(s, sifirlayarak):
    """Leaves a connection: with a reset, or with an orderly close after taking what has come (an
    orderly close sends FIN only when nothing unread waits)."""
    if sifirlayarak:
        sifirla(s)
    else:
        s.setblocking(False)
        try:
            while s.recv(1 << 20):
                pass
        except OSError:
            pass
    s.close()


def cevap_oku(s, tampon=b""):
    """Reads one reply framed by its Content-Length (or without a body) from a blocking socket:
    (status, headers with lower-case names, body, bytes read past it). A close before its end
    raises ConnectionError."""
    while b"\r\n\r\n" not in tampon:
        parca = s.recv(65536)
        if not parca:
            raise ConnectionError("closed before the reply's header ended")
        tampon += parca
    baslik, _, tampon = tampon.partition(b"\r\n\r\n")
    satirlar = baslik.decode("latin-1").split("\r\n")
    durum = int(satirlar[0].split(" ", 2)[1])
    basliklar = {}
    for satir in satirlar[1:]:
        ad, _, deger = satir.partition(":")
        basliklar[ad.strip().lower()] = deger.strip()
    if "transfer-encoding" in basliklar:
        raise ValueError("a chunked reply: " + baslik.decode("latin-1"))
    uzunluk = int(basliklar.get("content-length", "0"))
    while len(tampon) < uzunluk:
        parca = s.recv(65536)
        if not parca:
            raise ConnectionError("closed before the reply's body ended")
        tampon += parca
    return durum, basliklar, tampon[:uzunluk], tampon[uzunluk:]


def tanitici_sinirini_kaldir():
    """Raises this process's descriptor limit to the hard limit (programs started later inherit it)."""
    _, sert = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (sert, sert))
    return sert


class AramaSunucusu:
    """A search server stand-in: answers each request with a JSON object naming the request target
    ({"hedef": ...}) and closes, except a search for "kes", which gets a long answer that is cut
    off (a reset) after 256 KiB, and one for "baskes", whose answer is cut off right after its
    header."""

    def __init__(self):
        self.dinleyici = socket.socket()
        self.dinleyici.bind(("127.0.0.1", 0))
        self.dinleyici.listen(1024)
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
                    sifirla(baglanti)
                    return
                govde = json.dumps({"hedef": hedef.decode("latin-1")}).encode()
                baglanti.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                 b"Content-Length: " + str(len(govde)).encode() + b"\r\n\r\n" + govde)
            except OSError:
                return

    def kapat(self):
        self.calisiyor = False
        self.dinleyici.close()


class Ekran:
    """A virtual X display (Xvfb) on a free display number."""

    def __init__(self):
        self.islem = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.ad = ":" + self.islem.stdout.readline().strip()

    def kapat(self):
        self.islem.terminate()
        self.islem.wait()
        self.islem.stdout.close()


def wine_oneki(varsayilan):
    """The Wine prefix of a test, made on first use: $SENVAR_WINE_PREFIX, else build/<varsayilan>."""
    onek = os.environ.get("SENVAR_WINE_PREFIX") or os.path.join(KOK, "build", varsayilan)
    subprocess.run([os.path.join(KOK, "scripts", "wine-prefix"), onek], check=True)
    return onek


def wine_ortami(onek, ekran, acilanlar, dll_ayarlari="mscoree,mshtml="):
    """Environment for Wine programs in `onek` on `ekran`, with this folder's xdg-open first on PATH
    recording into `acilanlar`."""
    return dict(os.environ, WINEPREFIX=onek, WINEDEBUG="-all", WINEDLLOVERRIDES=dll_ayarlari, DISPLAY=ekran.ad,
                SENVAR_ACILANLAR=acilanlar, PATH=E2E + os.pathsep + os.environ["PATH"])


def wine_kullanicisi(onek):
    """The prefix user's home folder (drive_c/users/<name>)."""
    return [k for k in glob.glob(os.path.join(onek, "drive_c", "users", "*")) if os.path.basename(k) != "Public"][0]


def _surec_ortami_var_mi(pid, onek):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return b"WINEPREFIX=" + onek.encode() + b"\0" in f.read()


def wine_surecleri(onek, program_adi):
    """Process ids of the Unix processes running `program_adi` in the prefix `onek` (whoever started them)."""
    kimlikler = []
    for klasor in glob.glob("/proc/[0-9]*"):
        pid = int(os.path.basename(klasor))
        try:
            with open(os.path.join(klasor, "cmdline"), "rb") as f:
                if program_adi.encode() not in f.read():
                    continue
            if _surec_ortami_var_mi(pid, onek):
                kimlikler.append(pid)
        except OSError:
            pass
    return kimlikler


def wineserver_kimligi(onek):
    """Process id of the prefix's wineserver; None when none runs."""
    for klasor in glob.glob("/proc/[0-9]*"):
        pid = int(os.path.basename(klasor))
        try:
            with open(os.path.join(klasor, "comm")) as f:
                if not f.read().strip().startswith("wineserver"):
                    continue
            if _surec_ortami_var_mi(pid, onek):
                return pid
        except OSError:
            pass
    return None


def tanitici_sayisi(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for satir in f:
            if satir.startswith("VmRSS:"):
                return int(satir.split()[1])
    return 0


class Islem:
    """One start of the program: its process, its log (standard error, kept in a file) and its
    resources."""

    def __init__(self, calistirici, popen, log_yolu):
        self.calistirici = calistirici
        self.popen = popen
        self.log_yolu = log_yolu
        self.baslangic = time.time()
        self._pid = None

    def poll(self):
        return self.popen.poll()

    def wait(self, timeout=None):
        return self.popen.wait(timeout=timeout)

    def log(self):
        """What the program wrote to standard error so far."""
        with open(self.log_yolu, encoding="utf-8", errors="replace") as f:
            return f.read()

    def log_satirlari(self):
        return self.log().splitlines()

    def pid(self):
        """The process that runs the program itself (under Wine, the Unix process of the .exe)."""
        if self._pid is None:
            if not self.calistirici.wine:
                self._pid = self.popen.pid
            else:
                # `wine` replaces itself with the loader, so this is usually the started process.
                adaylar = wine_surecleri(self.calistirici.onek, os.path.basename(self.calistirici.program))
                self._pid = self.popen.pid if self.popen.pid in adaylar else (adaylar[0] if len(adaylar) == 1 else None)
                if self._pid is None:
                    raise RuntimeError(f"the program's process is not found: {adaylar}")
        return self._pid

    def olcum(self):
        """{"tanitici": open descriptors, "wineserver": the wineserver's (Wine only), "rss": KiB}."""
        pid = self.pid()
        sonuc = {"tanitici": tanitici_sayisi(pid), "rss": rss_kib(pid)}
        if self.calistirici.wine:
            sonuc["wineserver"] = self.calistirici.wineserver_tanitici_sayisi()
        return sonuc

    def sakin_olcum(self, sure=10.0):
        """A measurement once the descriptor counts have held still for half a second (connections
        just served close on both ends a moment after their answer)."""
        onceki = self.olcum()
        son = time.monotonic() + sure
        while time.monotonic() < son:
            time.sleep(0.5)
            simdi = self.olcum()
            if all(simdi[a] == onceki[a] for a in ("tanitici", "wineserver") if a in simdi):
                return simdi
            onceki = simdi
        return onceki

    def durulunca(self, once, sure=20.0):
        """Waits until the descriptor counts (and the wineserver's) are back at those of `once` or
        below; gives the measurement then, or after `sure` seconds."""
        anahtarlar = [a for a in ("tanitici", "wineserver") if a in once]
        simdi = self.olcum()
        son = time.monotonic() + sure
        while any(simdi[a] > once[a] for a in anahtarlar) and time.monotonic() < son:
            time.sleep(0.1)
            simdi = self.olcum()
        return simdi

    def durdur(self, sure=30):
        """Asks the program to quit as its user would ("Kapat"; natively SIGINT); gives its exit code
        and its log."""
        if self.calistirici.wine:
            self.calistirici.kapat_iste()
        else:
            self.popen.send_signal(signal.SIGINT)
        kod = self.popen.wait(timeout=sure)
        return kod, self.log()

    def oldur(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait()


class Calistirici:
    """Where and how the program under test runs.

    Natively the program gets AppData=<a temporary folder>; its settings are in
    <AppData>/Senvar/file-server.json and SIGINT quits it. A .exe runs under Wine in the prefix
    $SENVAR_WINE_PREFIX, else build/<onek> (made on first use), on a virtual X display; its settings
    are in the prefix user's AppData\\Roaming\\Senvar, and a close message to its window
    (`wine taskkill /im`) quits it. Either way this folder's xdg-open comes first on PATH and
    records every address the program opens."""

    def __init__(self, program, onek="wine-e2e", dll_ayarlari="mscoree,mshtml="):
        self.program = os.path.abspath(program)
        self.wine = self.program.lower().endswith(".exe")
        self.gecici = tempfile.TemporaryDirectory()
        self.acilanlar = os.path.join(self.gecici.name, "acilanlar")
        self.islemler = []
        self.ekran = None
        self.onek = None
        if self.wine:
            self.onek = wine_oneki(onek)
            self.ekran = Ekran()
            self.ortam = wine_ortami(self.onek, self.ekran, self.acilanlar, dll_ayarlari)
            self.klasor = os.path.join(wine_kullanicisi(self.onek), "AppData", "Roaming", "Senvar")
            # The log is the PC's: %LOCALAPPDATA%\Senvar.
            self.log_klasoru = os.path.join(wine_kullanicisi(self.onek), "AppData", "Local", "Senvar")
            # E:, a removable drive (see scripts/wine-prefix).
            self.usb = os.path.join(self.onek, "senvar-usb-e")
        else:
            appdata = os.path.join(self.gecici.name, "AppData")
            os.makedirs(appdata)
            self.ortam = dict(os.environ, AppData=appdata, SENVAR_ACILANLAR=self.acilanlar,
                              PATH=E2E + os.pathsep + os.environ["PATH"])
            self.klasor = os.path.join(appdata, "Senvar")
            self.log_klasoru = self.klasor
            self.usb = None
        self.ayar = os.path.join(self.klasor, "file-server.json")

    def yol(self, yol):
        """A folder or file of this machine as the program names it (under Wine: Z:\\...)."""
        yol = os.path.abspath(yol)
        return "Z:" + yol.replace("/", "\\") if self.wine else yol

    def ayar_yaz(self, icerik):
        """Writes the settings file: a dict as JSON, text as it is."""
        os.makedirs(self.klasor, exist_ok=True)
        with open(self.ayar, "w", encoding="utf-8") as f:
            if isinstance(icerik, str):
                f.write(icerik)
            else:
                json.dump(icerik, f)

    def temizle(self):
        """Removes the program's settings and log folders and the record of opened addresses."""
        shutil.rmtree(self.klasor, ignore_errors=True)
        shutil.rmtree(self.log_klasoru, ignore_errors=True)
        if os.path.exists(self.acilanlar):
            os.remove(self.acilanlar)

    def baslat(self):
        log_yolu = os.path.join(self.gecici.name, f"log-{len(self.islemler)}")
        # Standard error goes to a file, not a pipe: under Wine the system processes that the first
        # program of a prefix brings up inherit its handles and would hold a pipe open.
        with open(log_yolu, "wb") as log:
            komut = ["wine", self.program] if self.wine else [self.program]
            popen = subprocess.Popen(komut, env=self.ortam, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=log)
        islem = Islem(self, popen, log_yolu)
        self.islemler.append(islem)
        return islem

    def kapat_iste(self):
        """Wine: a close message to the program's window, like an installer sends ("Kapat")."""
        subprocess.run(["wine", "taskkill", "/im", os.path.basename(self.program)], env=self.ortam,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def acilan_adresler(self):
        """[(time, address)] of every address the program opened, in order."""
        if not os.path.exists(self.acilanlar):
            return []
        with open(self.acilanlar, encoding="utf-8") as f:
            return [satir.split(" ", 1) for satir in f.read().splitlines()]

    def ayar_tokeni(self, sure=30.0):
        """The settings token of the running program. Under Wine a second start hands over to it and
        it opens its settings page; natively only the address it opened itself (first run, failed
        start) tells it. None when nothing came."""
        if self.wine:
            onceki = len(self.acilan_adresler())
            ikinci = self.baslat()
            ikinci.wait(timeout=sure)
            bekle(lambda: len(self.acilan_adresler()) > onceki, sure)
        adresler = self.acilan_adresler()
        if not adresler:
            return None
        eslesme = re.fullmatch(AYAR_ADRESI, adresler[-1][1])
        return eslesme.group(2) if eslesme else None

    def wineserver_tanitici_sayisi(self):
        pid = wineserver_kimligi(self.onek)
        return tanitici_sayisi(pid) if pid else 0

    def kapat(self):
        """Ends whatever of this runner still runs, then Wine's processes of the prefix and the display."""
        for islem in self.islemler:
            if islem.poll() is None:
                try:
                    islem.durdur(sure=15)
                except subprocess.TimeoutExpired:
                    islem.oldur()
        if self.wine:
            subprocess.run(["wineserver", "-k"], env=self.ortam, check=False)
            self.ekran.kapat()
        self.gecici.cleanup()
