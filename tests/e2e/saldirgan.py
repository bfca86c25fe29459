#!/usr/bin/env python3
"""A local process that misbehaves towards the program: many connections of one kind, each slow or
stalled in its own way, held until its standard input closes. A process of its own, so that its
work does not delay the clients that measure the program meanwhile.

Usage: saldirgan.py KIND --port PORT --adet N [--hedef TARGET] [--en-fazla SECONDS]

KIND (each connection, over and over when the program closes it, unless said otherwise):
  yavas_baslik   sends a request's line and headers a byte a second
  yavas_govde    sends a whole header announcing a 100,000-byte deletion list, then a byte of it
                 every 5 s
  duran_okuyucu  asks for TARGET (a large file) with a small receive buffer and never reads
  buyuk_baslik   sends 1,000,000 bytes of a header that never ends, in lines of about 1 KiB, then
                 nothing
  duran_yukleme  once each: an upload to the removable drive E: announcing 2 MiB, a byte every 50 s
  duran_silme    once each: a 1 MiB deletion list sent but for its last 10 bytes, then a byte
                 every 50 s

It prints "hazir N" once every connection has been made and has sent what it sends at once (the
deletion lists: once the program has read it), or after 20 s, N the connections established; when its standard input closes it closes everything
and prints one line of JSON: connections made, established, closed by the program, the statuses
of the answers they got, the most open at once and the bytes sent.
"""
import argparse
import errno
import fcntl
import json
import os
import resource
import selectors
import socket
import struct
import sys
import termios
import time

ARA = 1.0  # a connection closed by the program is made again after this long
TCP_INFO = getattr(socket, "TCP_INFO", 11)
ESTABLISHED = 1


def turler(host, hedef):
    """{kind: (sent at once, sent a byte at a time, seconds between bytes, made again, reads)}."""
    baslik = f"GET /?search=yavas HTTP/1.1\r\nHost: {host}\r\nOrigin: https://uygulama.example\r\n"
    baslik += "".join(f"X-Dolgu-{i}: {'a' * 40}\r\n" for i in range(40))
    silme_govde = b'{"surucu":"E:","dosyalar":["' + b"a" * 200000
    buyuk = f"GET /?search=buyuk HTTP/1.1\r\nHost: {host}\r\n".encode()
    satir = 0
    while len(buyuk) < 1000000:
        buyuk += f"X-Dolgu-{satir}: {'a' * 1000}\r\n".encode()
        satir += 1
    buyuk = buyuk[:1000000]
    mib = 1024 * 1024
    return {
        "yavas_baslik": (b"", baslik.encode(), 1.0, True, True),
        "yavas_govde": ((f"POST /usb/sil HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
                         f"Content-Length: 100000\r\n\r\n").encode(), silme_govde, 5.0, True, True),
        "duran_okuyucu": (f"GET {hedef} HTTP/1.1\r\nHost: {host}\r\n\r\n".encode(), b"", 1.0, True, False),
        "buyuk_baslik": (buyuk, b"", 1.0, True, True),
        "duran_yukleme": (None, b"G" * (2 * mib), 50.0, False, True),
        "duran_silme": ((f"POST /usb/sil HTTP/1.1\r\nHost: {host}\r\nContent-Type: application/json\r\n"
                         f"Content-Length: {mib}\r\n\r\n").encode() + (silme_govde * 6)[:mib - 10],
                        b"a" * 10, 50.0, False, True),
    }


class Yuva:
    """One connection slot: the connection now in it, what it still sends, when it acts next."""

    def __init__(self, no):
        self.no = no
        self.s = None
        self.bagli = False
        self.gonderilecek = b""
        self.damla = 0          # bytes of the slow part sent
        self.sonraki = 0.0      # when the next slow byte goes, or the connection is made again
        self.bitti = False      # sent what goes at once (or was closed trying)
        self.okunan = b""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tur")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--adet", type=int, required=True)
    ap.add_argument("--hedef", default="/")
    ap.add_argument("--en-fazla", type=float, default=600.0)
    a = ap.parse_args()
    host = f"127.0.0.1:{a.port}"
    _, sert = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (sert, sert))
    bas, damla, aralik, yeniden, okur = turler(host, a.hedef)[a.tur]
    secici = selectors.DefaultSelector()
    secici.register(sys.stdin.fileno(), selectors.EVENT_READ, None)
    sayac = {"yapilan": 0, "kurulan": 0, "kapatilan": 0, "durumlar": {}, "en_cok_acik": 0, "gonderilen": 0}
    yuvalar = [Yuva(i) for i in range(a.adet)]
    simdi = time.monotonic()
    bitis = simdi + a.en_fazla
    hazir_son = simdi + 20

    def ac(y):
        s = socket.socket()
        if not okur:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
        s.setblocking(False)
        hata = s.connect_ex(("127.0.0.1", a.port))
        if hata not in (0, errno.EINPROGRESS):
            s.close()
            y.sonraki = time.monotonic() + ARA
            return
        y.s, y.bagli, y.damla, y.okunan = s, False, 0, b""
        y.gonderilecek = memoryview(bas if bas is not None else (
            f"POST /usb/yaz?surucu=E:&ad=duran{y.no}.nc HTTP/1.1\r\nHost: {host}\r\n"
            f"Content-Length: {len(damla)}\r\n\r\n").encode())
        sayac["yapilan"] += 1
        secici.register(s, selectors.EVENT_WRITE | (selectors.EVENT_READ if okur else 0), y)

    def kapandi(y):
        """The program closed the connection (or it failed): count it, and make it again later."""
        if y.okunan.startswith(b"HTTP/1."):
            durum = y.okunan[9:12].decode("latin-1")
            sayac["durumlar"][durum] = sayac["durumlar"].get(durum, 0) + 1
        sayac["kapatilan"] += 1
        if y.s in secici.get_map():
            secici.unregister(y.s)
        y.s.close()
        y.s = None
        y.bitti = True
        y.sonraki = time.monotonic() + ARA if yeniden else float("inf")

    def okundu(y):
        """For the deletion lists: the program has read all that was sent (its share has grown)."""
        if a.tur != "duran_silme" or y.s is None:
            return True
        return struct.unpack("i", fcntl.ioctl(y.s.fileno(), termios.TIOCOUTQ, b"\0\0\0\0"))[0] == 0

    def yaz(y, veri):
        try:
            n = y.s.send(veri)
        except BlockingIOError:
            return 0
        sayac["gonderilen"] += n
        return n

    for y in yuvalar:
        ac(y)
    hazir = False
    while time.monotonic() < bitis:
        simdi = time.monotonic()
        if not hazir and (all(y.bitti and okundu(y) for y in yuvalar) or simdi >= hazir_son):
            print("hazir", sum(1 for y in yuvalar if y.bagli), flush=True)
            hazir = True
        bekleme = min([0.2] + [y.sonraki - simdi for y in yuvalar if y.sonraki > simdi])
        durdur = False
        for anahtar, olay in secici.select(timeout=bekleme):
            y = anahtar.data
            if y is None:
                if not os.read(sys.stdin.fileno(), 4096):
                    durdur = True
                continue
            if y.s is None:
                continue
            try:
                if olay & selectors.EVENT_READ:
                    try:
                        parca = y.s.recv(65536)
                    except BlockingIOError:
                        parca = None
                    if parca == b"":
                        kapandi(y)
                        continue
                    if parca and len(y.okunan) < 64:
                        y.okunan += parca
                if olay & selectors.EVENT_WRITE:
                    if not y.bagli:
                        hata = y.s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
                        if hata:
                            raise OSError(hata, os.strerror(hata))
                        y.bagli = True
                        sayac["kurulan"] += 1
                        y.sonraki = time.monotonic()
                    if len(y.gonderilecek):
                        y.gonderilecek = y.gonderilecek[yaz(y, y.gonderilecek):]
                    if not len(y.gonderilecek):
                        y.bitti = True
                        if okur:
                            secici.modify(y.s, selectors.EVENT_READ, y)
                        else:
                            secici.unregister(y.s)
            except OSError:
                kapandi(y)
        if durdur:
            break
        simdi = time.monotonic()
        for y in yuvalar:
            if y.s is None:
                if simdi >= y.sonraki:
                    ac(y)
                continue
            if not y.bagli or len(y.gonderilecek):
                continue
            if not okur:
                # It never reads, so the program's close shows only in the connection's state.
                if y.s.getsockopt(socket.IPPROTO_TCP, TCP_INFO, 8)[0] != ESTABLISHED:
                    kapandi(y)
                    y.sonraki = simdi + ARA
                continue
            if simdi >= y.sonraki and y.damla < len(damla):
                try:
                    y.damla += yaz(y, damla[y.damla:y.damla + 1])
                except OSError:
                    kapandi(y)
                    continue
                y.sonraki = simdi + aralik
        sayac["en_cok_acik"] = max(sayac["en_cok_acik"], sum(1 for y in yuvalar if y.s is not None and y.bagli))
    for y in yuvalar:
        if y.s is not None:
            y.s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            y.s.close()
    print(json.dumps(sayac), flush=True)


if __name__ == "__main__":
    main()
