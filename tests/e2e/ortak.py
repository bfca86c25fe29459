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
import urllib.parse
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
        try:
            self.islem.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.islem.kill()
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

    def baslat(self, tanitici_siniri=None):
        """Starts the program; with `tanitici_siniri`, under that descriptor limit (soft and hard)."""
        log_yolu = os.path.join(self.gecici.name, f"log-{len(self.islemler)}")
        # Standard error goes to a file, not a pipe: under Wine the system processes that the first
        # program of a prefix brings up inherit its handles and would hold a pipe open.
        with open(log_yolu, "wb") as log:
            komut = ["wine", self.program] if self.wine else [self.program]
            sinir = None
            if tanitici_siniri:
                def sinir():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (tanitici_siniri, tanitici_siniri))
            popen = subprocess.Popen(komut, env=self.ortam, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=log, preexec_fn=sinir)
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


def proje_surumu():
    """The version of project() in CMakeLists.txt: what the build names itself."""
    with open(os.path.join(KOK, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\([^)]*\bVERSION\s+([0-9.]+)", f.read()).group(1)


def cerceve_tablosu(host, arama, gonder):
    """The request framing table that the server's unit test reads too (tests/cerceveler.json), for
    a server with the Host `host` that serves GET on `arama` and POST on `gonder`: (the request sent
    behind each, [(request, status or None, whether the connection stays, body), ...])."""
    with open(os.path.join(KOK, "tests", "cerceveler.json"), encoding="utf-8") as f:
        tablo = json.load(f)

    def ac(metin):
        metin = metin.replace("{host}", host).replace("{arama}", arama).replace("{gonder}", gonder)
        return re.sub(r"\{(.)\*(\d+)\}", lambda m: m.group(1) * int(m.group(2)), metin)

    return ac(tablo["sonraki"]), [(ac(r["istek"]), r["durum"], r["kalir"], r.get("govde", ""))
                                  for r in tablo["satirlar"]]


def ham_cevap(port, istek):
    """Sends the raw request bytes on a new connection: (status, headers, body as text)."""
    with socket.create_connection(("127.0.0.1", port), timeout=15) as s:
        s.sendall(istek)
        durum, basliklar, govde, _ = cevap_oku(s)
        return durum, basliklar, govde.decode()


def surum_satirlari(test, calistirici):
    """GET "/surum" of the running program that `calistirici` started on a free port with the allowed
    origin KOKEN, row by row, with what a foreign page, a foreign Host and other methods send."""
    port = bos_port()
    calistirici.ayar_yaz({"dinle": f"127.0.0.1:{port}", "everything": f"http://127.0.0.1:{bos_port()}",
                          "izinliKoken": KOKEN, "kokler": [calistirici.yol(KOK)]})
    islem = calistirici.baslat()
    test.assertTrue(bekle_dinlesin(port, 60), "the program does not listen")
    kendi = json.dumps({"ad": "Senvar Dosya Sunucusu", "surum": proje_surumu(), "api": 2},
                       separators=(",", ":"), ensure_ascii=False) + "\n"
    host = f"Host: 127.0.0.1:{port}\r\n"
    satirlar = [
        # request head, status, body, Access-Control-Allow-Origin (None: none)
        ("GET /surum HTTP/1.1\r\n" + host, 200, kendi, None),
        (f"GET /surum HTTP/1.1\r\nHost: localhost:{port}\r\nOrigin: {KOKEN}\r\n", 200, kendi, KOKEN),
        ("OPTIONS /surum HTTP/1.1\r\n" + host + f"Origin: {KOKEN}\r\nAccess-Control-Request-Method: GET\r\n"
         "Access-Control-Request-Private-Network: true\r\n", 204, "", KOKEN),
        # The gate: a foreign page reads its refusal; a foreign Host (a name that resolves here) is
        # refused by the Host check.
        ("GET /surum HTTP/1.1\r\n" + host + "Origin: https://baska.example\r\n", 403, "yetkisiz\n",
         "https://baska.example"),
        (f"GET /surum HTTP/1.1\r\nHost: kotu.example:{port}\r\n", 403, "yetkisiz\n", None),
        (f"GET /surum HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: {KOKEN}\r\n", 403, "yetkisiz\n", KOKEN),
        ("POST /surum HTTP/1.1\r\n" + host + "Content-Length: 0\r\n", 405, "yalnızca GET\n", None),
        # Only the exact path: anything else is still a search, here one without "search".
        ("GET /surum/ HTTP/1.1\r\n" + host, 400, "search parametresi gerekli\n", None),
    ]
    for istek, durum, govde, acao in satirlar:
        with test.subTest(istek=istek):
            d, b, g = ham_cevap(port, (istek + "Connection: close\r\n\r\n").encode())
            test.assertEqual((d, g), (durum, govde))
            test.assertEqual(b.get("access-control-allow-origin"), acao)
            test.assertNotIn("access-control-allow-credentials", b)
            if d == 200:
                test.assertEqual(b.get("content-type"), "application/json; charset=utf-8")
                test.assertEqual(b.get("cache-control"), "no-store")
    return islem


def rehber_satirlari(test, calistirici):
    """What docs/web-uygulamasi.md states, against the program that `calistirici` starts: each row of
    its failure table that names a request, and the headers the gate allows."""
    with open(os.path.join(KOK, "docs", "web-uygulamasi.md"), encoding="utf-8") as f:
        rehber = f.read()
    kok_klasor = tempfile.mkdtemp(dir=calistirici.gecici.name)
    os.mkdir(os.path.join(kok_klasor, "klasor.nc"))
    dis = tempfile.mkdtemp(dir=calistirici.gecici.name)
    port = bos_port()
    calistirici.ayar_yaz({"dinle": f"127.0.0.1:{port}", "everything": f"http://127.0.0.1:{bos_port()}",
                          "izinliKoken": KOKEN, "kokler": [calistirici.yol(kok_klasor)]})
    islem = calistirici.baslat()
    test.assertTrue(bekle_dinlesin(port, 60), "the program does not listen")

    tablo = rehber.split("\n## Failures\n", 1)[1].split("\n## ", 1)[0]
    satirlar = re.findall(r"^\| `(\w+)` \| (\d{3}) \| `([^`]+)` \| (.+) \|$", tablo, re.M)
    test.assertGreaterEqual(len(satirlar), 10, tablo)
    gonderilen = 0
    for tur, durum, mesaj, ornek in satirlar:
        eslesme = re.fullmatch(r"`(GET|POST) ([^`]+)`(?: with the body `([^`]*)`)?( from another origin)?", ornek)
        if not eslesme:
            test.assertTrue(ornek.startswith("—"), ornek)
            continue
        yontem, yol, govde, yabanci = eslesme.groups()
        yol = yol.replace("<kök>", calistirici.yol(kok_klasor)).replace("<dış>", calistirici.yol(dis))
        hedef, _, sorgu = yol.partition("?")
        if sorgu:
            hedef += "?" + "&".join(k + "=" + urllib.parse.quote(v, safe="") for k, v in
                                    (c.split("=", 1) if "=" in c else (c, "") for c in sorgu.split("&")))
        govde = (govde or "").encode()
        koken = "https://baska.example" if yabanci else KOKEN
        istek = (f"{yontem} {hedef} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: {koken}\r\n"
                 f"Content-Length: {len(govde)}\r\nConnection: close\r\n\r\n").encode() + govde
        with test.subTest(ornek=ornek):
            d, b, g = ham_cevap(port, istek)
            test.assertEqual((d, g), (int(durum), mesaj + "\n"))
            test.assertEqual(b.get("content-type"), "text/plain; charset=utf-8")
            test.assertEqual(b.get("access-control-allow-origin"), koken)
        gonderilen += 1
    test.assertGreaterEqual(gonderilen, 10)

    # The CORS headers as the guide lists them are the gate's.
    d, b, _ = ham_cevap(port, (f"OPTIONS /usb/yaz HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: {KOKEN}\r\n"
                               "Access-Control-Request-Method: POST\r\nConnection: close\r\n\r\n").encode())
    test.assertEqual(d, 204)
    for ad, deger in re.findall(r"`(Access-Control-Allow-(?:Methods|Headers|Private-Network)): ([^`]+)`", rehber):
        test.assertEqual(b.get(ad.lower()), deger, ad)
    test.assertIn("`Access-Control-Allow-Headers: " + b["access-control-allow-headers"] + "`", rehber)
    # So is its "/surum" answer, but for the version.
    ornek = re.search(r"`(\{\"ad\":[^`]+\})`", rehber).group(1)
    _, _, g = ham_cevap(port, f"GET /surum HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode())
    test.assertEqual(set(json.loads(g)), set(json.loads(ornek)))
    test.assertEqual(json.loads(g)["api"], json.loads(ornek)["api"])
    return islem
# What clients may not bring in: control bytes in paths, names and drives; a listen host other than
# the loopback names. Shared by the native and the Windows black-box suites.

DENETIM_BAYTLARI = ["%00", "%01", "%09", "%0A", "%0D", "%1F", "%7F"]


def _istek(port, yontem, hedef, govde=None, sure=15):
    """One request on a new connection with the allowed origin: (status, body as text). A reply
    that does not come within `sure` seconds raises."""
    import http.client
    b = http.client.HTTPConnection("127.0.0.1", port, timeout=sure)
    try:
        basliklar = {"Origin": KOKEN}
        if govde is not None:
            basliklar["Content-Type"] = "application/json"
        b.request(yontem, hedef, body=govde, headers=basliklar)
        y = b.getresponse()
        return y.status, y.read().decode("utf-8", errors="replace")
    finally:
        b.close()


def _agac(klasor):
    """{name: content} of a folder's files."""
    icerik = {}
    for ad in sorted(os.listdir(klasor)):
        yol = os.path.join(klasor, ad)
        if os.path.isfile(yol):
            with open(yol, "rb") as f:
                icerik[ad] = f.read()
    return icerik


def denetim_karakteri_tablosu(test, calistirici):
    """Starts the program with one root and checks that a path, name or drive holding a control
    byte reaches nothing on any route: /dosya answers 403 "izinli olmayan dosya türü", /usb/yaz 400
    "geçersiz dosya adı", /usb/sil "izinli değil" for the name, every drive route 403 "geçersiz
    sürücü". Where the runner has a removable drive E: (under Wine), the names are tried on it with
    the files they would reach already there, and the drive must stay as it was."""
    from urllib.parse import quote
    kok = tempfile.TemporaryDirectory()
    test.addCleanup(kok.cleanup)
    kok_klasoru = os.path.join(kok.name, "kok")
    os.makedirs(kok_klasoru)
    for ad, icerik in (("a.nc", b"G0 X0\n"), ("gizli.ini", b"[gizli]\n")):
        with open(os.path.join(kok_klasoru, ad), "wb") as f:
            f.write(icerik)
    with open(os.path.join(kok.name, "win.ini"), "wb") as f:
        f.write(b"[fonts]\n")
    port = bos_port()
    calistirici.ayar_yaz({"dinle": f"127.0.0.1:{port}", "everything": f"http://127.0.0.1:{bos_port()}",
                          "izinliKoken": KOKEN, "kokler": [calistirici.yol(kok_klasoru)]})
    usb = calistirici.usb
    if usb:
        for ad in os.listdir(usb):
            os.remove(os.path.join(usb, ad))
        for ad, icerik in (("PROG.EXE", b"MZ program"), ("AUTORUN.INF", b"[autorun]"), ("README.TXT", b"oku"),
                           ("a.nc", b"G1")):
            with open(os.path.join(usb, ad), "wb") as f:
                f.write(icerik)
        usb_once = _agac(usb)
    islem = calistirici.baslat()
    test.addCleanup(lambda: islem.poll() is None and islem.durdur(sure=30))
    test.assertTrue(bekle_dinlesin(port), islem.log())

    def dosya(yol_metni):
        return _istek(port, "GET", "/dosya?yol=" + yol_metni)

    a_nc = quote(calistirici.yol(os.path.join(kok_klasoru, "a.nc")), safe="")
    test.assertEqual(dosya(a_nc), (200, "G0 X0\n"))
    tur = (403, "izinli olmayan dosya türü\n")
    gizli = quote(calistirici.yol(os.path.join(kok_klasoru, "gizli.ini")), safe="")
    win_ini = quote(calistirici.yol(os.path.join(kok.name, "win.ini")), safe="")
    for bayt in DENETIM_BAYTLARI:
        for hedef in (win_ini + bayt + ".txt", gizli + bayt + ".nc", a_nc + bayt, a_nc + bayt + ".nc",
                      a_nc.replace("a.nc", "a" + bayt + ".nc"), bayt):
            with test.subTest(yol=hedef):
                test.assertEqual(dosya(hedef), tur)

    surucu = (403, "geçersiz sürücü\n")
    for bayt in DENETIM_BAYTLARI:
        for harf in ("E:" + bayt, "E" + bayt + ":", bayt + "E:"):
            with test.subTest(surucu=harf):
                test.assertEqual(_istek(port, "GET", "/usb/nc?surucu=" + harf), surucu)
                test.assertEqual(_istek(port, "POST", f"/usb/yaz?surucu={harf}&ad=a.nc", b"G0"), surucu)
                govde = json.dumps({"surucu": "E:" + chr(int(bayt[1:], 16)), "dosyalar": ["a.nc"]})
                test.assertEqual(_istek(port, "POST", "/usb/sil", govde.encode()), surucu)

    if usb:
        ad_hatasi = (400, "geçersiz dosya adı\n")
        for bayt in DENETIM_BAYTLARI:
            for ad in ("PROG.EXE" + bayt, "AUTORUN.INF" + bayt, "evil.exe" + bayt, "a.nc" + bayt,
                       "AUTORUN.INF" + bayt + ".nc"):
                for ek in ("", "&uzerineYaz=1"):
                    with test.subTest(ad=ad + ek):
                        # A taken name that the drive reads only up to the NUL once numbered without end.
                        test.assertEqual(_istek(port, "POST", f"/usb/yaz?surucu=E:&ad={ad}{ek}", b"yeni"), ad_hatasi)
            karakter = chr(int(bayt[1:], 16))
            adlar = ["README.TXT" + karakter + ".nc", "a.nc" + karakter, "PROG.EXE" + karakter]
            durum, govde = _istek(port, "POST", "/usb/sil", json.dumps({"surucu": "E:", "dosyalar": adlar}).encode())
            test.assertEqual(durum, 200, govde)
            test.assertEqual(json.loads(govde), [{"name": ad, "ok": False, "hata": "izinli değil"} for ad in adlar])
        test.assertEqual(_agac(usb), usb_once)
        # The drive routes still answer.
        test.assertEqual(_istek(port, "GET", "/usb/nc?surucu=E:"), (200, '[{"name":"a.nc","size":2}]\n'))
    kod, hata = islem.durdur(sure=30)
    test.assertEqual(kod, 0)
    return hata


def yerel_olmayan_dinleme(test, calistirici):
    """A hand-edited listen address on another host than 127.0.0.1 or localhost is not listened on:
    the start fails with its log line. Gives the log."""
    port = bos_port()
    calistirici.ayar_yaz({"dinle": f"0.0.0.0:{port}"})
    islem = calistirici.baslat()
    test.addCleanup(lambda: islem.poll() is None and islem.durdur(sure=30))
    test.assertTrue(bekle(lambda: "sunucu başlatılamadı" in islem.log(), 30), islem.log())
    test.assertFalse(dinliyor_mu(port))
    kod, hata = islem.durdur(sure=30)
    test.assertEqual(kod, 0)
    test.assertRegex(hata, r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} sunucu başlatılamadı: 0\.0\.0\.0:%d dinlenemedi: "
                           r"yalnızca 127\.0\.0\.1 ya da localhost dinlenir\n" % port)
    return hata

def sifir_portlu_dinleme(test, calistirici):
    """A hand-edited listen port 0 (a port the system would pick, which no page or web application
    knows) is a failed start like another host: its log line, no retry, and the settings page opens
    on the program's own settings-only port. Gives the log."""
    calistirici.ayar_yaz({"dinle": "127.0.0.1:0", "izinliKoken": KOKEN})
    islem = calistirici.baslat()
    test.addCleanup(lambda: islem.poll() is None and islem.durdur(sure=30))
    test.assertTrue(bekle(lambda: calistirici.acilan_adresler(), 30), islem.log())
    eslesme = re.fullmatch(AYAR_ADRESI, calistirici.acilan_adresler()[0][1])
    test.assertIsNotNone(eslesme, calistirici.acilan_adresler())
    durum, _, govde = get(int(eslesme.group(1)), "/ayar/api/config", {"X-Ayar-Token": eslesme.group(2)})
    test.assertEqual((durum, json.loads(govde)["dinle"]), (200, "127.0.0.1:0"))
    kod, hata = islem.durdur(sure=30)
    test.assertEqual(kod, 0)
    test.assertRegex(hata, r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} sunucu başlatılamadı: 127\.0\.0\.1:0 dinlenemedi: "
                           r"port 0 kullanılamaz \(ayarlarda 1024-65535 aralığında bir port olmalı\)\n")
    test.assertNotIn("yeniden deneniyor", hata)
    test.assertNotIn("dinleniyor: 127.0.0.1:", hata)
    return hata


KOK_ADI = "\u0130\u015e"  # "İŞ"; its neighbour "IŞ" differs by the dotted capital only


def son_yol_klasoru(ana):
    """Folders below `ana` for the rows that check what an opened file really is: a root "İŞ" with
    a file, a link inside it to that file, links out of it (to a file, to a folder, to a file of
    a type never served) and a neighbour "IŞ" with a file of its own. Gives the root and the rows
    [(path, status, body)]; the links need a file system that has them."""
    kok = os.path.join(ana, KOK_ADI)
    komsu = os.path.join(ana, "I\u015e")
    dis = os.path.join(ana, "dis")
    for klasor in (kok, komsu, dis):
        os.makedirs(klasor)
    for yol, icerik in ((os.path.join(kok, "a.nc"), "G0 içerde"), (os.path.join(komsu, "k.nc"), "komşu"),
                        (os.path.join(dis, "gizli.nc"), "gizli"), (os.path.join(dis, "gizli.ini"), "gizli")):
        with open(yol, "w", encoding="utf-8") as f:
            f.write(icerik)
    os.symlink("a.nc", os.path.join(kok, "ayni.nc"))
    os.symlink(os.path.join(dis, "gizli.nc"), os.path.join(kok, "disari.nc"))
    os.symlink(os.path.join("..", "dis", "gizli.ini"), os.path.join(kok, "disari.txt"))
    os.symlink(dis, os.path.join(kok, "klasor"))
    disinda = "izinli klasör dışında\n"
    satirlar = [
        (os.path.join(kok, "a.nc"), 200, "G0 içerde"),
        (os.path.join(kok, "ayni.nc"), 200, "G0 içerde"),
        (os.path.join(kok, "disari.nc"), 403, disinda),
        (os.path.join(kok, "klasor", "gizli.nc"), 403, disinda),
        (os.path.join(kok, "disari.txt"), 403, "izinli olmayan dosya türü\n"),
        # The root test lower-cases İ and I alike; the file system keeps the two folders apart.
        (os.path.join(komsu, "k.nc"), 403, disinda),
    ]
    return kok, satirlar

# Restarts, quick stops and starts, and a taken address, as the program meets them on Windows: the
# Linux program binds without SO_REUSEADDR, so a TIME_WAIT of its own would show as a failed bind.

def time_wait_sayisi(port):
    """Entries of /proc/net/tcp in TIME_WAIT (state 06) whose local port is `port`. Under Wine too:
    its sockets are this system's."""
    adet = 0
    with open("/proc/net/tcp") as f:
        next(f)
        for satir in f:
            alanlar = satir.split()
            if int(alanlar[1].split(":")[1], 16) == port and alanlar[3] == "06":
                adet += 1
    return adet


def acik_baglantilar(port, adet=3):
    """`adet` keep-alive connections to the program, each with one request answered and kept open."""
    baglantilar = []
    for _ in range(adet):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(f"GET /ayar/api/yok HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        durum, basliklar, _, _ = cevap_oku(s)
        assert durum == 403 and "connection" not in basliklar, (durum, basliklar)
        baglantilar.append(s)
    return baglantilar


def kaydet(port, token, ayarlar):
    """POST /ayar/api/kaydet over a keep-alive connection that stays open, as the page's own does:
    (status, the answer as JSON, the connection)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    govde = json.dumps(ayarlar).encode()
    s.sendall(f"POST /ayar/api/kaydet HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Ayar-Token: {token}\r\n"
              f"Content-Type: application/json\r\nContent-Length: {len(govde)}\r\n\r\n".encode() + govde)
    durum, _, cevap, _ = cevap_oku(s)
    return durum, json.loads(cevap), s


def ilk_calistirma_tokeni(test, calistirici, islem):
    """The token of a first run on 127.0.0.1:7777, from the page it opens."""
    test.assertTrue(bekle(lambda: calistirici.acilan_adresler(), 30), "a first run opened no settings page")
    eslesme = re.fullmatch(AYAR_ADRESI, calistirici.acilan_adresler()[-1][1])
    test.assertIsNotNone(eslesme, calistirici.acilan_adresler())
    test.assertEqual(eslesme.group(1), "7777")
    return eslesme.group(2)


def kayit_acik_baglantilarla_sonra_arama(test, calistirici):
    """Saves keeping 127.0.0.1:7777 three times while keep-alive connections are open (the save's
    own among them); after each one a search is served, and no connection is left hanging."""
    if not bekle(lambda: bos_mu(7777), 10):
        test.skipTest("127.0.0.1:7777 is in use on this machine")
    arama = AramaSunucusu()
    try:
        islem = calistirici.baslat()
        token = ilk_calistirma_tokeni(test, calistirici, islem)
        ayarlar = {"dinle": "127.0.0.1:7777", "everything": f"http://127.0.0.1:{arama.port}/ara",
                   "izinliKoken": KOKEN, "kokler": [calistirici.yol(calistirici.klasor)], "windowsAcilis": False}
        for i in range(3):
            acik = acik_baglantilar(7777)
            durum, cevap, sayfa = kaydet(7777, token, dict(ayarlar, everything=ayarlar["everything"] + str(i)))
            test.assertEqual((durum, cevap), (200, {"ok": True}))
            acik.append(sayfa)
            # The restart comes 300 ms after the answer and cuts the open connections off.
            for s in acik:
                test.assertEqual(sonuna_kadar_oku(s, 10), b"")
                s.close()

            def yeni_ayarlarla_cevaplar():
                try:
                    durum, _, govde = get(7777, "/?search=x", {"Origin": KOKEN})
                    return durum == 200 and json.loads(govde)["hedef"] == f"/ara{i}?search=x"
                except OSError:
                    return False

            test.assertTrue(bekle(yeni_ayarlarla_cevaplar, 15, 0.05), f"save {i}: the search is not served")
        test.assertEqual(time_wait_sayisi(7777), 0)
        kod, log = islem.durdur(sure=30)
        test.assertEqual(kod, 0)
        test.assertNotIn("yeniden kurulamadı", log)
        test.assertNotIn("sunucu durdu", log)
    finally:
        arama.kapat()


def durdur_ve_hemen_baslat(test, calistirici):
    """The program stopped ("Kapat") with open connections, some of them after a reply that closed
    them, and started again at once on the same address: it serves, without waiting for the
    address, and no TIME_WAIT of the port is left."""
    if not bekle(lambda: bos_mu(7777), 10):
        test.skipTest("127.0.0.1:7777 is in use on this machine")
    calistirici.ayar_yaz({"dinle": "127.0.0.1:7777", "izinliKoken": KOKEN})
    for tur in range(2):
        islem = calistirici.baslat()
        test.assertTrue(bekle_dinlesin(7777, 30), islem.log())
        acik = acik_baglantilar(7777)
        # Replies that end their connection, read by a client that then closes, as a browser does.
        for _ in range(3):
            durum, basliklar, _ = get(7777, "/ayar/api/yok", {"Connection": "close"})
            test.assertEqual(durum, 403)
        kod, log = islem.durdur(sure=30)
        test.assertEqual(kod, 0)
        for s in acik:
            s.close()
        test.assertNotIn("başlatılamadı", log)
        test.assertNotIn("adres kullanımda", log)
        test.assertEqual(time_wait_sayisi(7777), 0, f"start {tur}")


def dolu_adreste_yedek_sayfa(test, calistirici):
    """The address held by another program at the first start: the settings page opens on a port of
    the program's own, is the program's (its token works), serves no web route, and a save of a free
    address moves the program there, after which the settings-only port stops answering."""
    with socket.socket() as tutan:
        tutan.bind(("127.0.0.1", 0))
        tutan.listen()
        dolu = tutan.getsockname()[1]
        calistirici.ayar_yaz({"dinle": f"127.0.0.1:{dolu}", "izinliKoken": KOKEN})
        islem = calistirici.baslat()
        # About 5 s of retries before the start is given up, then 700 ms.
        test.assertTrue(bekle(lambda: calistirici.acilan_adresler(), 40), "the settings page was not opened")
        eslesme = re.fullmatch(AYAR_ADRESI, calistirici.acilan_adresler()[0][1])
        test.assertIsNotNone(eslesme, calistirici.acilan_adresler())
        yedek, token = int(eslesme.group(1)), eslesme.group(2)
        test.assertNotEqual(yedek, dolu)
        durum, basliklar, govde = get(yedek, f"/ayar?t={token}")
        test.assertEqual(durum, 200)
        test.assertTrue(basliklar["Content-Type"].startswith("text/html"), basliklar)
        # A link of an earlier start: a page that says where the settings open.
        durum, basliklar, govde = get(yedek, "/ayar?t=" + "0" * 32)
        test.assertEqual(durum, 403)
        test.assertEqual(basliklar["Content-Type"], "text/html; charset=utf-8")
        test.assertIn("daha önceki bir açılışına ait", govde)
        durum, _, govde = get(yedek, "/ayar/api/config", {"X-Ayar-Token": token})
        test.assertEqual(durum, 200)
        test.assertEqual(json.loads(govde)["dinle"], f"127.0.0.1:{dolu}")
        test.assertEqual(get(yedek, "/ayar/api/config")[0], 403)
        for yol in ("/?search=a", "/usb", "/dosya?yol=C:%5Ca.nc"):
            durum, _, govde = get(yedek, yol, {"Origin": KOKEN})
            test.assertEqual((durum, govde), (404, "404 page not found\n"), yol)
        ayarlar = {"everything": "http://127.0.0.1:8888", "izinliKoken": KOKEN, "kokler": [], "windowsAcilis": False}
        # The taken address again: refused at once, nothing changes.
        durum, cevap, s = kaydet(yedek, token, dict(ayarlar, dinle=f"127.0.0.1:{dolu}"))
        s.close()
        test.assertEqual(durum, 409, cevap)
        yeni = bos_port()
        durum, cevap, s = kaydet(yedek, token, dict(ayarlar, dinle=f"127.0.0.1:{yeni}"))
        s.close()
        test.assertEqual((durum, cevap), (200, {"ok": True, "yeniAdres": f"http://127.0.0.1:{yeni}/ayar?t={token}"}))
        test.assertTrue(bekle_dinlesin(yeni, 15), islem.log())
        test.assertEqual(get(yeni, f"/ayar?t={token}")[0], 200)
        test.assertEqual(get(yeni, "/?search=a", {"Origin": KOKEN})[0], 502)
        test.assertTrue(bekle(lambda: not dinliyor_mu(yedek), 10), "the settings-only port still answers")
        kod, log = islem.durdur(sure=30)
    test.assertEqual(kod, 0)
    test.assertIn(f"adres kullanımda, yeniden deneniyor: 127.0.0.1:{dolu}\n", log)
    test.assertIn(f"ayar sayfası geçici adreste sunuluyor: 127.0.0.1:{yedek}\n", log)


def bosalan_adrese_gecer(test, calistirici):
    """The address held by another program at start and let go later: the page on the temporary port
    says at its top why it opened and what to do, and once the address frees the program serves
    there by itself within seconds (the log says "dinleniyor: "), while the temporary page is told
    where to go. Gives the seconds from the release to the first answer at the address."""
    tutan = socket.socket()
    try:
        tutan.bind(("127.0.0.1", 0))
        tutan.listen()
        dolu = tutan.getsockname()[1]
        calistirici.ayar_yaz({"dinle": f"127.0.0.1:{dolu}", "izinliKoken": KOKEN})
        islem = calistirici.baslat()
        test.addCleanup(lambda: islem.poll() is None and islem.durdur(sure=30))
        # About 5 s of retries before the start is given up, then 700 ms.
        test.assertTrue(bekle(lambda: calistirici.acilan_adresler(), 40), "the settings page was not opened")
        eslesme = re.fullmatch(AYAR_ADRESI, calistirici.acilan_adresler()[0][1])
        test.assertIsNotNone(eslesme, calistirici.acilan_adresler())
        yedek, token = int(eslesme.group(1)), eslesme.group(2)
        durum, _, govde = get(yedek, "/ayar/api/durum", {"X-Ayar-Token": token})
        test.assertEqual(durum, 200, govde)
        d = json.loads(govde)
        test.assertEqual(d["durum"], f"Başlatılamadı: 127.0.0.1:{dolu}")
        test.assertIs(d["gecici"], True)
        test.assertTrue(d["aciklama"].startswith("Bu sayfa geçici bir adreste açıldı, çünkü ayarlardaki "
                                                 f"127.0.0.1:{dolu} adres"), d)
        test.assertIn("başka bir port yazıp kaydedin", d["aciklama"])
        test.assertNotIn("yeniAdres", d)
        test.assertEqual(get(yedek, "/ayar/api/durum")[0], 403)
    finally:
        tutan.close()
    birakildi = time.monotonic()
    test.assertTrue(bekle_dinlesin(dolu, 20), islem.log())
    gecen = time.monotonic() - birakildi
    durum, _, govde = get(dolu, "/surum", {"Origin": KOKEN})
    test.assertEqual(durum, 200, govde)
    test.assertEqual(get(dolu, f"/ayar?t={token}")[0], 200)
    durum, _, govde = get(yedek, "/ayar/api/durum", {"X-Ayar-Token": token})
    d = json.loads(govde)
    test.assertEqual((d["durum"], d["aciklama"], d.get("yeniAdres")),
                     (f"Çalışıyor: 127.0.0.1:{dolu}", "", f"http://127.0.0.1:{dolu}/ayar?t={token}"))
    kod, log = islem.durdur(sure=30)
    test.assertEqual(kod, 0)
    test.assertIn(f"dinleniyor: 127.0.0.1:{dolu}\n", log)
    return gecen
