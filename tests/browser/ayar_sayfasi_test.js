'use strict';
// The settings page of the built program, in headless Chromium.
//
// Usage: node ayar_sayfasi_test.js PROGRAM
//
// PROGRAM (the native build) is started with AppData in a fresh folder, so it takes its first-run
// path: it listens on 127.0.0.1:7777 and opens the settings address through `xdg-open`, which a
// small script first on PATH writes to a file. That address, token included, is where the page is
// opened. Screenshots of both themes go to build/tarayici-ekran/.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const { bekle, bosPort, baglanirMi } = require('./ortak');

const PROGRAM = process.argv[2] ? path.resolve(process.argv[2]) : '';
const ILK_PORT = 7777;
const EKRAN = path.resolve(__dirname, '../../build/tarayici-ekran');

const RENKLER = {
  acik: {
    bg: '#f5f6f8', kart: '#ffffff', yazi: '#1f2328', soluk: '#6b7280',
    cizgi: '#d8dce3', mavi: '#2563eb', hata: '#b91c1c', ok: '#15803d',
  },
  koyu: {
    bg: '#15171c', kart: '#1d2028', yazi: '#e6e8ec', soluk: '#9aa1ad',
    cizgi: '#333845', mavi: '#3b82f6', hata: '#f87171', ok: '#4ade80',
  },
};

// The version the build writes into the page: the one of project() in CMakeLists.txt.
const SURUM = /project\([^)]*\bVERSION\s+([0-9.]+)/.exec(
  fs.readFileSync(path.resolve(__dirname, '../../CMakeLists.txt'), 'utf8'))[1];

const KAYDEDILDI = 'Kaydedildi, sunucu yeni ayarlarla çalışıyor.';
// A no-break space between the figure and its unit: they never part at the end of a line.
const YANIT_VERIYOR = /^Everything yanıt veriyor \(\d+\u00a0ms\)\.$/;
const BULUNAMADI = 'Everything bulunamadı. Everything\'de Tools → Options → HTTP Server\'ı etkinleştirin.';
const ADAY_PORTLAR = [80, 8080, 8888];
const YONLENDIRILIYOR = 'Kaydedildi. Yeni adrese yönlendiriliyorsunuz…';
const KAPATILMADI = 'Tarayıcı bu sekmeyi kapatmadı; sekmeyi kendiniz kapatabilirsiniz.';

function rgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

function portBosMu(port) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.once('error', () => resolve(false));
    s.listen(port, '127.0.0.1', () => s.close(() => resolve(true)));
  });
}

// An idle keep-alive connection to the program: it is closed when the server restarts, which
// tells that a save has been applied.
async function yenidenBaslamaGozcusu(port) {
  const soket = net.connect(port, '127.0.0.1');
  await new Promise((resolve, reject) => {
    soket.once('connect', resolve);
    soket.once('error', reject);
  });
  const kapandi = new Promise((resolve) => soket.once('close', resolve));
  soket.on('error', () => {});
  let gelen = '';
  const cevap = new Promise((resolve) => {
    soket.on('data', (parca) => {
      gelen += parca.toString('latin1');
      if (/\r\n\r\n[\s\S]*yetkisiz\n$/.test(gelen)) resolve();
    });
  });
  soket.write(`GET /ayar/api/config HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  await cevap;
  return async () => {
    await bekle(() => kapandi.then(() => true), 'sunucunun yeniden başlaması');
    await bekle(() => baglanirMi(port), `127.0.0.1:${port} yeniden dinliyor`);
  };
}

// A stand-in for Everything's HTTP server, and for servers that are not it, by path: "/yok" a web
// server's page not found, "/metin" plain text, "/bekle" Everything's answer once the test lets
// it go, any other path Everything's answer. Records the targets it was asked for.
async function sahteEverything(port = 0) {
  const bekleyenler = [];
  const istekler = [];
  const everythingCevabi = (cevap) => {
    cevap.writeHead(200, { 'Content-Type': 'application/json' });
    cevap.end('{"totalResults":0,"results":[]}');
  };
  const sunucu = http.createServer((istek, cevap) => {
    istekler.push(istek.url);
    const yol = new URL(istek.url, 'http://127.0.0.1').pathname;
    if (yol === '/yok') {
      cevap.writeHead(404, { 'Content-Type': 'text/html' });
      cevap.end('<html><body>404 Not Found</body></html>');
    } else if (yol === '/metin') {
      cevap.writeHead(200, { 'Content-Type': 'text/plain' });
      cevap.end('merhaba');
    } else if (yol === '/bekle') {
      bekleyenler.push(() => everythingCevabi(cevap));
    } else {
      everythingCevabi(cevap);
    }
  });
  await new Promise((resolve, reject) => {
    sunucu.once('error', reject);
    sunucu.listen(port, '127.0.0.1', resolve);
  });
  return {
    adres: (yol = '') => `http://127.0.0.1:${sunucu.address().port}${yol}`,
    istekler,
    bekleyenSayisi: () => bekleyenler.length,
    birak: () => bekleyenler.splice(0).forEach((f) => f()),
    kapat: () => new Promise((resolve) => {
      sunucu.close(resolve);
      sunucu.closeAllConnections();
    }),
  };
}

const d = {};

before(async () => {
  assert.ok(PROGRAM, 'kullanım: node ayar_sayfasi_test.js PROGRAM');
  assert.ok(fs.existsSync(PROGRAM), `program yok: ${PROGRAM}`);
  d.gecici = fs.mkdtempSync(path.join(os.tmpdir(), 'senvar-tarayici-'));
  d.appData = path.join(d.gecici, 'appdata');
  d.bin = path.join(d.gecici, 'bin');
  d.acilan = path.join(d.gecici, 'acilan.txt');
  fs.mkdirSync(d.appData);
  fs.mkdirSync(d.bin);
  fs.writeFileSync(path.join(d.bin, 'xdg-open'), '#!/bin/sh\nprintf \'%s\\n\' "$1" >> "$SENVAR_ACILAN"\n', { mode: 0o755 });
  d.ayarDosyasi = path.join(d.appData, 'Senvar', 'file-server.json');

  // Other test runs on this machine may hold the default address for a while.
  d.portBos = await bekle(() => portBosMu(ILK_PORT), '', 30000).catch(() => false);
  if (!d.portBos) return;

  d.stderr = '';
  d.program = spawn(PROGRAM, [], {
    env: { ...process.env, AppData: d.appData, PATH: `${d.bin}:${process.env.PATH}`, SENVAR_ACILAN: d.acilan },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  d.program.stderr.on('data', (parca) => { d.stderr += parca.toString('utf8'); });
  d.cikis = new Promise((resolve) => d.program.once('exit', (kod, sinyal) => resolve({ kod, sinyal })));

  const adres = await bekle(() => fs.existsSync(d.acilan) && fs.readFileSync(d.acilan, 'utf8').trim(),
    'programın ayar adresini xdg-open ile açması');
  const m = /^http:\/\/127\.0\.0\.1:7777\/ayar\?t=([0-9a-f]{32})$/.exec(adres);
  assert.ok(m, `açılan adres: ${adres}`);
  d.token = m[1];
  d.adres = adres;

  d.profil = path.join(d.gecici, 'chromium-profili');
  d.tarayici = await chromium.launchPersistentContext(d.profil, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
    viewport: { width: 720, height: 860 },
  });
  d.sayfa = d.tarayici.pages()[0] || await d.tarayici.newPage();
  fs.mkdirSync(EKRAN, { recursive: true });
  d.everything = await sahteEverything();
});

after(async () => {
  if (d.tarayici) await d.tarayici.close();
  if (d.everything) await d.everything.kapat();
  if (d.program && d.program.exitCode === null) {
    d.program.kill('SIGKILL');
    await d.cikis;
  }
  if (d.gecici) fs.rmSync(d.gecici, { recursive: true, force: true });
});

// The page's own view of the form and the message.
function form(sayfa) {
  return sayfa.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      dinle: $('dinle').value, everything: $('everything').value, koken: $('koken').value,
      kokler: $('kokler').value, acilis: $('acilis').checked,
      mesaj: $('mesaj').textContent, durum: $('mesaj').className,
      mesajRengi: getComputedStyle($('mesaj')).color,
    };
  });
}

// Records every text the message area shows from now on, with its state.
function mesajlariKaydet(sayfa) {
  return sayfa.evaluate(() => {
    const m = document.getElementById('mesaj');
    window.mesajlar = [];
    new MutationObserver(() => window.mesajlar.push([m.textContent, m.className]))
      .observe(m, { childList: true, characterData: true, subtree: true, attributes: true });
  });
}

// The Everything line and its buttons as the page shows them.
function everythingGorunumu(sayfa) {
  return sayfa.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      metin: $('everythingDurum').textContent, durum: $('everythingDurum').className,
      renk: getComputedStyle($('everythingDurum')).color, everything: $('everything').value,
      sinaKapali: $('sina').disabled, bulKapali: $('bul').disabled,
    };
  });
}

const SINANIYOR = 'Everything sınanıyor…';
const ARANIYOR = 'Everything aranıyor…';

// Waits for the Everything line to show the outcome of the probe that follows the settings'
// load: something other than the running text, and the buttons free again.
async function everythingSonucu(sayfa, ne) {
  return bekle(async () => {
    const g = await everythingGorunumu(sayfa);
    return g.metin !== '' && g.metin !== SINANIYOR && !g.sinaKapali && !g.bulKapali && g;
  }, ne);
}

// Records every text the Everything line shows from now on, with its state and whether the
// buttons wait.
function everythingSatirlariniKaydet(sayfa) {
  return sayfa.evaluate(() => {
    const m = document.getElementById('everythingDurum');
    window.everythingSatirlari = [];
    new MutationObserver(() => window.everythingSatirlari.push(
      [m.textContent, m.className, document.getElementById('sina').disabled, document.getElementById('bul').disabled]))
      .observe(m, { childList: true, characterData: true, subtree: true, attributes: true });
  });
}

// Clicks "Sına" or "Bul" and waits for the outcome; gives the line as it ends, with every state it
// went through on the way.
async function yoklaVeBekle(sayfa, dugme, ne) {
  const calisiyor = dugme === '#bul' ? ARANIYOR : SINANIYOR;
  await everythingSatirlariniKaydet(sayfa);
  await sayfa.click(dugme);
  return bekle(async () => {
    const satirlar = await sayfa.evaluate(() => window.everythingSatirlari);
    const g = await everythingGorunumu(sayfa);
    return satirlar.some(([metin]) => metin !== calisiyor) && !g.sinaKapali && !g.bulKapali && { ...g, satirlar };
  }, ne);
}

// Counts the saves the page sends from now on.
function kayitSayaci(sayfa) {
  const sayac = { kayit: 0 };
  const dinleyici = (istek) => { if (istek.url().endsWith('/ayar/api/kaydet')) sayac.kayit += 1; };
  sayfa.on('request', dinleyici);
  sayac.birak = () => sayfa.off('request', dinleyici);
  return sayac;
}

async function kaydetVeBekle(sayfa, ne) {
  await mesajlariKaydet(sayfa);
  await sayfa.click('#kaydet');
  await bekle(async () => {
    const f = await form(sayfa);
    return f.mesaj !== '' && f.mesaj !== 'Kaydediliyor…';
  }, ne);
  return form(sayfa);
}

function dosyaAyari() {
  return JSON.parse(fs.readFileSync(d.ayarDosyasi, 'utf8'));
}

test('ayar sayfası gerçek programla', async (t) => {
  if (!d.portBos) {
    t.skip(`127.0.0.1:${ILK_PORT} bu makinede kullanımda`);
    return;
  }
  const sayfa = d.sayfa;
  const renk = RENKLER.acik;

  await t.test('açılır ve formu doldurur', async () => {
    const istekler = [];
    const istekKaydedici = (istek) => istekler.push(new URL(istek.url()).pathname);
    sayfa.on('request', istekKaydedici);
    const cevap = await sayfa.goto(d.adres);
    assert.equal(cevap.status(), 200);
    assert.equal(await sayfa.title(), 'Senvar Dosya Sunucusu — Ayarlar');
    const ilk = dosyaAyari();
    await bekle(async () => (await form(sayfa)).dinle !== '', 'formun dolması');
    const f = await form(sayfa);
    assert.deepEqual(
      { dinle: f.dinle, everything: f.everything, koken: f.koken, kokler: f.kokler, acilis: f.acilis, mesaj: f.mesaj },
      { dinle: ilk.dinle, everything: ilk.everything, koken: ilk.izinliKoken, kokler: ilk.kokler.join('\n'),
        acilis: ilk.windowsAcilis, mesaj: '' });
    assert.equal(f.dinle, '127.0.0.1:7777');
    // The texts a user reads, as the page lays them out.
    const metin = await sayfa.evaluate(() => document.body.innerText);
    for (const parca of ['Senvar Dosya Sunucusu', 'Ayarları kaydedin; sunucu yeni ayarlarla yeniden başlar.',
      'Dinleme adresi', 'Yalnızca 127.0.0.1 kullanılabilir. Örn. 127.0.0.1:7777', 'Everything HTTP adresi',
      'Everything → Tools → Options → HTTP Server portu. Örn. http://127.0.0.1:8888', 'İzinli köken (CORS)',
      'Tarayıcıda yalnızca bu siteden gelen isteklere izin verilir.', 'Dosya kökleri',
      'Her satıra bir klasör. Boş bırakılırsa tüm sürücüler izinlidir.', 'Windows açılışında otomatik başlat',
      'Pencereyi Kapat', 'Kaydet ve Uygula', 'Sına', 'Bul', `Sürüm ${SURUM}`]) {
      assert.ok(metin.includes(parca), parca);
    }
    assert.equal(await sayfa.textContent('#surum'), SURUM);
    // Whatever listens on Everything's default address, the line tells the outcome of its probe.
    const g = await everythingSonucu(sayfa, 'açılıştaki Everything sınaması');
    assert.ok(YANIT_VERIYOR.test(g.metin) || /^(Bu adreste Everything yanıt vermiyor|Everything'e ulaşılamadı): ./.test(g.metin),
      g.metin);
    // The state line above the form says what the tray says; on the program's own address there is
    // no explanation, and the state is not asked again.
    assert.equal(await sayfa.textContent('#durumSatiri'), `Çalışıyor: 127.0.0.1:${ILK_PORT}`);
    assert.equal(await sayfa.isHidden('#aciklama'), true);
    // And where the log is, for the person reading it out over the telephone.
    assert.match(await sayfa.textContent('#logSatiri'), /^Günlük dosyası: .*Senvar.file-server\.log$/);
    assert.equal(await sayfa.isVisible('#logSatiri'), true);
    // The version came with the page itself: besides it, the page asked for the server's state, its
    // settings and the probe of the address in them, nothing else.
    sayfa.off('request', istekKaydedici);
    assert.deepEqual(istekler.filter((yol) => yol !== '/favicon.ico'),
      ['/ayar', '/ayar/api/durum', '/ayar/api/config', '/ayar/api/everything']);
    assert.equal(await sayfa.getAttribute('#kokler', 'placeholder'), 'D:\\Projeler');
    for (const id of ['dinle', 'everything', 'koken']) {
      assert.equal(await sayfa.getAttribute(`#${id}`, 'autocomplete'), 'off', id);
    }
    assert.equal(await sayfa.evaluate(() => document.documentElement.hasAttribute('data-theme')), false);
  });

  await t.test('aynı adresle kaydeder', async () => {
    const gozcu = await yenidenBaslamaGozcusu(ILK_PORT);
    await sayfa.fill('#kokler', '  D:\\Projeler  \n\n\t E:\\CNC \n');
    await sayfa.check('#acilis');
    const f = await kaydetVeBekle(sayfa, 'kaydetme cevabı');
    assert.equal(f.mesaj, KAYDEDILDI);
    assert.equal(f.durum, 'ok');
    assert.equal(f.mesajRengi, rgb(renk.ok));
    const mesajlar = await sayfa.evaluate(() => window.mesajlar);
    assert.deepEqual(mesajlar[0], ['Kaydediliyor…', '']);
    const dosya = dosyaAyari();
    assert.deepEqual(dosya.kokler, ['D:\\Projeler', 'E:\\CNC']);
    assert.equal(dosya.windowsAcilis, true);
    assert.equal(dosya.dinle, '127.0.0.1:7777');
    // The form stays as the user left it; the page does not reload.
    assert.equal(f.kokler, '  D:\\Projeler  \n\n\t E:\\CNC \n');
    await gozcu();
  });

  await t.test('doğrulama hatası hata renginde, form korunur', async () => {
    const once = dosyaAyari();
    await sayfa.fill('#dinle', '127.0.0.1:80');
    const f = await kaydetVeBekle(sayfa, 'doğrulama cevabı');
    assert.equal(f.mesaj, 'port 1024-65535 aralığında olmalı');
    assert.equal(f.durum, 'hata');
    assert.equal(f.mesajRengi, rgb(renk.hata));
    assert.equal(f.dinle, '127.0.0.1:80');
    assert.equal(f.kokler, '  D:\\Projeler  \n\n\t E:\\CNC \n');
    assert.equal(f.acilis, true);
    assert.deepEqual(dosyaAyari(), once);
    await sayfa.fill('#dinle', '127.0.0.1:7777');
  });

  await t.test('dolu port 409 ile reddedilir', async () => {
    const port = await bosPort();
    const baskasi = net.createServer();
    await new Promise((r) => baskasi.listen(port, '127.0.0.1', r));
    try {
      await sayfa.fill('#dinle', `127.0.0.1:${port}`);
      const f = await kaydetVeBekle(sayfa, '409 cevabı');
      assert.equal(f.mesaj, `port 127.0.0.1:${port} açılamadı (başka bir program kullanıyor olabilir)`);
      assert.equal(f.durum, 'hata');
      assert.equal(dosyaAyari().dinle, '127.0.0.1:7777');
    } finally {
      await new Promise((r) => baskasi.close(r));
      await sayfa.fill('#dinle', '127.0.0.1:7777');
    }
  });

  await t.test('token korumasının reddettiği kayıt: bağlantı hatası', async () => {
    const once = fs.readFileSync(d.ayarDosyasi, 'utf8');
    // The page sends what it has; a wrong token on the way is refused by the server's own guard
    // with its plain-text 403.
    await sayfa.route('**/ayar/api/kaydet', (yol) =>
      yol.continue({ headers: { ...yol.request().headers(), 'x-ayar-token': 'yanlis' } }));
    const durumlar = [];
    const dinleyici = (c) => { if (c.url().endsWith('/ayar/api/kaydet')) durumlar.push(c.status()); };
    sayfa.on('response', dinleyici);
    try {
      const f = await kaydetVeBekle(sayfa, 'reddedilen kayıt');
      assert.equal(f.mesaj, 'Bağlantı hatası.');
      assert.equal(f.durum, 'hata');
      assert.deepEqual(durumlar, [403]);
    } finally {
      sayfa.off('response', dinleyici);
      await sayfa.unroute('**/ayar/api/kaydet');
    }
    assert.equal(fs.readFileSync(d.ayarDosyasi, 'utf8'), once);
  });

  await t.test('ayarlar alınamazsa form boş kalır', async () => {
    const ikinci = await d.tarayici.newPage();
    try {
      await ikinci.route('**/ayar/api/config', (yol) =>
        yol.continue({ headers: { ...yol.request().headers(), 'x-ayar-token': 'yanlis' } }));
      await ikinci.goto(d.adres);
      await bekle(async () => (await form(ikinci)).mesaj !== '', 'yükleme hatası');
      const f = await form(ikinci);
      assert.equal(f.mesaj, 'Ayarlar yüklenemedi. Sayfayı tepsideki "Ayarlar" seçeneğinden açın.');
      assert.equal(f.durum, 'hata');
      assert.deepEqual([f.dinle, f.everything, f.koken, f.kokler, f.acilis], ['', '', '', '', false]);
    } finally {
      await ikinci.close();
    }
  });

  await t.test('Everything sayfa açılınca kayıtlı adreste sınanır', async () => {
    const e = d.everything;
    const bos = await bosPort();
    // The last row leaves the stand-in for Everything in force.
    const satirlar = [
      { adres: e.adres('/yok'), metin: 'Bu adreste Everything yanıt vermiyor: sunucu HTTP 404 ile cevap verdi', durum: 'hata' },
      { adres: e.adres('/metin'), metin: 'Bu adreste Everything yanıt vermiyor: gelen cevap Everything cevabı değil', durum: 'hata' },
      { adres: `http://127.0.0.1:${bos}`, desen: /^Everything'e ulaşılamadı: ./, durum: 'hata' },
      { adres: e.adres(), desen: YANIT_VERIYOR, durum: 'ok' },
    ];
    for (const s of satirlar) {
      const gozcu = await yenidenBaslamaGozcusu(ILK_PORT);
      await sayfa.fill('#everything', s.adres);
      assert.equal((await kaydetVeBekle(sayfa, `${s.adres} kaydı`)).mesaj, KAYDEDILDI);
      await gozcu();
      assert.equal(dosyaAyari().everything, s.adres);
      const istekSayisi = e.istekler.length;
      await sayfa.reload();
      const g = await everythingSonucu(sayfa, `${s.adres} sınaması`);
      if (s.metin) assert.equal(g.metin, s.metin);
      else assert.match(g.metin, s.desen);
      assert.equal(g.durum, s.durum, g.metin);
      assert.equal(g.renk, rgb(renk[s.durum]));
      assert.equal(g.everything, s.adres);
      // One search, on the address's path, for one result as JSON.
      if (s.adres.startsWith(e.adres())) {
        assert.deepEqual(e.istekler.slice(istekSayisi), [`${new URL(s.adres).pathname}?search=&j=1&c=1`]);
      }
    }
  });

  await t.test('Sına alandaki adresi kaydetmeden sınar, sürerken düğmeler bekler', async () => {
    const e = d.everything;
    const once = fs.readFileSync(d.ayarDosyasi, 'utf8');
    const sayac = kayitSayaci(sayfa);
    try {
      await sayfa.fill('#everything', e.adres('/bekle'));
      await sayfa.click('#sina');
      await bekle(() => e.bekleyenSayisi() === 1, 'sınamanın sahte Everything\'e ulaşması');
      const s = await everythingGorunumu(sayfa);
      assert.deepEqual([s.metin, s.durum, s.sinaKapali, s.bulKapali], [SINANIYOR, '', true, true]);
      e.birak();
      const g = await everythingSonucu(sayfa, 'bekletilen sınama');
      assert.match(g.metin, YANIT_VERIYOR);
      assert.equal(g.durum, 'ok');

      // An address a save would refuse gets the save's message.
      await sayfa.fill('#everything', 'https://127.0.0.1:8888');
      const h = await yoklaVeBekle(sayfa, '#sina', 'reddedilen adresin sınaması');
      assert.equal(h.metin, 'Everything adresi http://127.0.0.1:8888 biçiminde olmalı');
      assert.equal(h.durum, 'hata');
      assert.equal(h.renk, rgb(renk.hata));
      assert.deepEqual(h.satirlar[0], [SINANIYOR, '', true, true]);
    } finally {
      sayac.birak();
    }
    assert.equal(sayac.kayit, 0);
    assert.equal(fs.readFileSync(d.ayarDosyasi, 'utf8'), once);
  });

  await t.test('Everything satırı sunucunun metnini düz metin olarak gösterir', async () => {
    const cevaplar = [
      [{ adres: 'x', durum: 'yabanci', sureMs: 1, mesaj: '<b>kalın</b>' }, 'Bu adreste Everything yanıt vermiyor: <b>kalın</b>', 'hata'],
      [{ adres: 'x', durum: 'ulasilamadi', sureMs: 1, mesaj: '<img src=x onerror=alert(1)>' },
        'Everything\'e ulaşılamadı: <img src=x onerror=alert(1)>', 'hata'],
      [{ adres: 'x', durum: 'tamam', sureMs: 7, mesaj: 'Everything yanıt veriyor' }, 'Everything yanıt veriyor (7\u00a0ms).', 'ok'],
      [{ adres: 'x', durum: 'bilinmeyen', sureMs: 1, mesaj: '' }, 'Bağlantı hatası.', 'hata'],
    ];
    const sinama = (adres) => adres.pathname === '/ayar/api/everything';
    for (const [cevap, metin, durum] of cevaplar) {
      await sayfa.route(sinama, (yol) => yol.fulfill({ json: cevap }));
      try {
        const g = await yoklaVeBekle(sayfa, '#sina', `${cevap.durum} cevabı`);
        assert.equal(g.metin, metin);
        assert.equal(g.durum, durum);
        assert.equal(await sayfa.evaluate(() => document.getElementById('everythingDurum').children.length), 0);
      } finally {
        await sayfa.unroute(sinama);
      }
    }
    // A guard's plain-text refusal is no answer to read.
    await sayfa.route('**/ayar/api/everything/bul', (yol) =>
      yol.continue({ headers: { ...yol.request().headers(), 'x-ayar-token': 'yanlis' } }));
    try {
      const g = await yoklaVeBekle(sayfa, '#bul', 'reddedilen Bul');
      assert.equal(g.metin, 'Bağlantı hatası.');
      assert.equal(g.durum, 'hata');
    } finally {
      await sayfa.unroute('**/ayar/api/everything/bul');
    }
    await sayfa.fill('#everything', d.everything.adres());
  });

  await t.test('Bul yürürlükteki adresi alana yazar, kaydetmez', async () => {
    const e = d.everything;
    assert.equal(dosyaAyari().everything, e.adres());
    const once = fs.readFileSync(d.ayarDosyasi, 'utf8');
    const sayac = kayitSayaci(sayfa);
    try {
      await sayfa.fill('#everything', 'http://127.0.0.1:1');
      const g = await yoklaVeBekle(sayfa, '#bul', 'Bul cevabı');
      assert.equal(g.metin, `Everything bulundu: ${e.adres()}. Kaydetmeyi unutmayın.`);
      assert.equal(g.durum, 'ok');
      assert.equal(g.renk, rgb(renk.ok));
      assert.equal(g.everything, e.adres());
      assert.deepEqual(g.satirlar[0], [ARANIYOR, '', true, true]);
    } finally {
      sayac.birak();
    }
    assert.equal(sayac.kayit, 0);
    assert.equal(fs.readFileSync(d.ayarDosyasi, 'utf8'), once);
  });

  await t.test('Bul bulamazsa Everything\'in ayarını söyler', async (tt) => {
    const bos = await bosPort();
    const gozcu = await yenidenBaslamaGozcusu(ILK_PORT);
    await sayfa.fill('#everything', `http://127.0.0.1:${bos}`);
    assert.equal((await kaydetVeBekle(sayfa, 'boş port kaydı')).mesaj, KAYDEDILDI);
    await gozcu();
    for (const port of ADAY_PORTLAR) {
      if (await baglanirMi(port)) {
        tt.skip(`127.0.0.1:${port} bu makinede kullanımda`);
        return;
      }
    }
    const g = await yoklaVeBekle(sayfa, '#bul', 'Bul cevabı');
    assert.equal(g.metin, BULUNAMADI);
    assert.equal(g.durum, 'hata');
    assert.equal(g.renk, rgb(renk.hata));
    assert.equal(g.everything, `http://127.0.0.1:${bos}`);
  });

  await t.test('Bul Everything\'i olağan portunda bulur', async (tt) => {
    // Only where Everything's default port is free and nothing answers before it.
    if (await baglanirMi(80) || await baglanirMi(8080) || !(await portBosMu(8888))) {
      tt.skip('80, 8080 ya da 8888 bu makinede kullanımda');
      return;
    }
    const e = await sahteEverything(8888);
    try {
      const g = await yoklaVeBekle(sayfa, '#bul', 'Bul cevabı');
      assert.equal(g.metin, 'Everything bulundu: http://127.0.0.1:8888. Kaydetmeyi unutmayın.');
      assert.equal(g.everything, 'http://127.0.0.1:8888');
      assert.deepEqual(e.istekler, ['/?search=&j=1&c=1']);
    } finally {
      await e.kapat();
    }
    await sayfa.fill('#everything', d.everything.adres());
  });

  await t.test('adres değişince sayfa yeni adrese geçer', async () => {
    const port = await bosPort();
    const yeni = `http://127.0.0.1:${port}/ayar?t=${d.token}`;
    await sayfa.fill('#dinle', `127.0.0.1:${port}`);
    const f = await kaydetVeBekle(sayfa, 'adres değişikliği cevabı');
    assert.equal(f.mesaj, YONLENDIRILIYOR);
    assert.equal(f.durum, 'ok');
    await sayfa.waitForURL(yeni, { timeout: 20000 });
    await bekle(async () => (await form(sayfa)).dinle === `127.0.0.1:${port}`, 'yeni adreste formun dolması');
    const g = await form(sayfa);
    assert.equal(g.mesaj, '');
    assert.equal(g.kokler, 'D:\\Projeler\nE:\\CNC');
    assert.equal(g.acilis, true);
    assert.equal(dosyaAyari().dinle, `127.0.0.1:${port}`);
    assert.equal(await baglanirMi(ILK_PORT), false);
    d.port = port;
  });

  // Colours of the page's parts under the active theme.
  async function renkler() {
    return sayfa.evaluate(() => {
      const s = (secici) => getComputedStyle(document.querySelector(secici));
      return {
        bg: s('body').backgroundColor, yazi: s('body').color, kart: s('.kart').backgroundColor,
        cizgi: s('.kart').borderTopColor, soluk: s('.alt-baslik').color, ipucu: s('.ipucu').color,
        mavi: s('#kaydet').backgroundColor, maviKenar: s('#kaydet').borderTopColor, beyaz: s('#kaydet').color,
        dugme: s('#kapat').backgroundColor, alanKenar: s('#dinle').borderTopColor,
        surum: s('.surum').color, sinaDugme: s('#sina').backgroundColor, sinaKenar: s('#bul').borderTopColor,
      };
    });
  }
  function temaRenkleri(r) {
    return {
      bg: rgb(r.bg), yazi: rgb(r.yazi), kart: rgb(r.kart), cizgi: rgb(r.cizgi), soluk: rgb(r.soluk),
      ipucu: rgb(r.soluk), mavi: rgb(r.mavi), maviKenar: rgb(r.mavi), beyaz: 'rgb(255, 255, 255)',
      dugme: rgb(r.kart), alanKenar: rgb(r.cizgi),
      surum: rgb(r.soluk), sinaDugme: rgb(r.kart), sinaKenar: rgb(r.cizgi),
    };
  }

  await t.test('sistem koyu isteyince koyu renkler', async () => {
    await sayfa.emulateMedia({ colorScheme: 'dark' });
    assert.deepEqual(await renkler(), temaRenkleri(RENKLER.koyu));
    await sayfa.fill('#dinle', '127.0.0.1:80');
    const f = await kaydetVeBekle(sayfa, 'koyu temada doğrulama cevabı');
    assert.equal(f.mesajRengi, rgb(RENKLER.koyu.hata));
    // The Everything line in both of its colours.
    for (const [adres, durum] of [[d.everything.adres('/yok'), 'hata'], [d.everything.adres(), 'ok']]) {
      await sayfa.fill('#everything', adres);
      const g = await yoklaVeBekle(sayfa, '#sina', `koyu temada ${adres} sınaması`);
      assert.equal(g.durum, durum, g.metin);
      assert.equal(g.renk, rgb(RENKLER.koyu[durum]));
    }
    await sayfa.screenshot({ path: path.join(EKRAN, 'ayar-koyu.png'), fullPage: true });
    await sayfa.fill('#dinle', `127.0.0.1:${d.port}`);
  });

  await t.test('data-theme "light" sistem koyuyken de açık renkler', async () => {
    await sayfa.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
    assert.deepEqual(await renkler(), temaRenkleri(RENKLER.acik));
    const gozcu = await yenidenBaslamaGozcusu(d.port);
    const f = await kaydetVeBekle(sayfa, 'açık temada kayıt cevabı');
    assert.equal(f.mesaj, KAYDEDILDI);
    assert.equal(f.mesajRengi, rgb(RENKLER.acik.ok));
    await sayfa.screenshot({ path: path.join(EKRAN, 'ayar-acik.png'), fullPage: true });
    await gozcu();
    // And the other way round: data-theme "dark" wins over a light system.
    await sayfa.emulateMedia({ colorScheme: 'light' });
    await sayfa.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    assert.deepEqual(await renkler(), temaRenkleri(RENKLER.koyu));
    await sayfa.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    assert.deepEqual(await renkler(), temaRenkleri(RENKLER.acik));
  });

  await t.test('yerleşim ölçüleri', async () => {
    const o = await sayfa.evaluate(() => {
      const s = (secici) => getComputedStyle(document.querySelector(secici));
      const sutun = document.querySelector('.sutun').getBoundingClientRect();
      const kaydet = document.getElementById('kaydet').getBoundingClientRect();
      const kapat = document.getElementById('kapat').getBoundingClientRect();
      const kart = document.querySelector('.kart').getBoundingClientRect();
      return {
        sutunGenislik: sutun.width, sutunUst: sutun.top + window.scrollY, ortada: Math.abs(sutun.left - (innerWidth - sutun.right)) < 1,
        kenarBosluk: s('.sutun').paddingLeft, kartKose: s('.kart').borderTopLeftRadius, kartIc: s('.kart').paddingTop,
        kartKenar: s('.kart').borderTopWidth, yazi: s('body').fontSize, satir: s('body').lineHeight,
        font: s('body').fontFamily, baslik: s('h1').fontSize, etiket: s('.alan > label').fontWeight,
        ipucu: s('.ipucu').fontWeight, alanIc: s('#dinle').padding, alanKose: s('#dinle').borderTopLeftRadius,
        alanZemin: s('#dinle').backgroundColor, alanGenislik: document.getElementById('dinle').getBoundingClientRect().width,
        kartIcGenislik: kart.width - 2 * 20 - 2, metinAlani: s('#kokler').minHeight, metinFont: s('#kokler').fontFamily,
        dugmeIc: s('#kaydet').padding, dugmeKose: s('#kaydet').borderTopLeftRadius, imlec: s('#kaydet').cursor,
        sagda: kaydet.left > kapat.left && Math.abs(kart.right - 21 - kaydet.right) < 1,
        mesajUst: s('#mesaj').marginTop, mesajYukseklik: s('#mesaj').minHeight, mesajKalin: s('#mesaj').fontWeight,
        dugmeTipleri: [...document.querySelectorAll('button')].map((b) => b.type),
        sinama: (() => {
          const alan = document.getElementById('everything').getBoundingClientRect();
          const satir = document.getElementById('everythingDurum').getBoundingClientRect();
          const sina = document.getElementById('sina').getBoundingClientRect();
          const bul = document.getElementById('bul').getBoundingClientRect();
          return {
            altinda: satir.top >= alan.bottom && sina.top >= alan.bottom,
            solda: Math.abs(satir.left - alan.left) < 1 && satir.right <= sina.left,
            sagda: sina.right <= bul.left && Math.abs(bul.right - alan.right) < 1,
            yukseklik: s('#everythingDurum').minHeight, dugmeIc: s('#sina').padding, imlec: s('#bul').cursor,
          };
        })(),
        surum: { ortada: s('.surum').textAlign, yazi: s('.surum').fontSize,
          kartAltinda: document.querySelector('.surum').getBoundingClientRect().top >= kart.bottom },
      };
    });
    assert.equal(o.sutunGenislik, 520);
    assert.equal(o.sutunUst, 32);
    assert.ok(o.ortada);
    assert.equal(o.kenarBosluk, '16px');
    assert.equal(o.kartKose, '10px');
    assert.equal(o.kartIc, '20px');
    assert.equal(o.kartKenar, '1px');
    assert.equal(o.yazi, '14px');
    assert.equal(o.satir, '21px');
    assert.ok(o.font.startsWith('"Segoe UI"') && o.font.endsWith('sans-serif'), o.font);
    assert.equal(o.baslik, '18px');
    assert.equal(o.etiket, '600');
    assert.equal(o.ipucu, '400');
    assert.equal(o.alanIc, '8px 10px');
    assert.equal(o.alanKose, '6px');
    assert.equal(o.alanZemin, 'rgba(0, 0, 0, 0)');
    assert.equal(o.alanGenislik, o.kartIcGenislik);
    assert.equal(o.metinAlani, '90px');
    assert.ok(o.metinFont.startsWith('Consolas'), o.metinFont);
    assert.equal(o.dugmeIc, '8px 16px');
    assert.equal(o.dugmeKose, '6px');
    assert.equal(o.imlec, 'pointer');
    assert.ok(o.sagda);
    assert.equal(o.mesajUst, '12px');
    assert.equal(o.mesajYukseklik, '20px');
    assert.equal(o.mesajKalin, '600');
    assert.deepEqual(o.dugmeTipleri, ['button', 'button', 'button', 'button']);
    assert.deepEqual(o.sinama, { altinda: true, solda: true, sagda: true, yukseklik: '20px', dugmeIc: '4px 12px', imlec: 'pointer' });
    assert.deepEqual(o.surum, { ortada: 'center', yazi: '12px', kartAltinda: true });
    // On a narrow window a long line wraps beside its buttons; nothing leaves the card.
    await sayfa.setViewportSize({ width: 360, height: 860 });
    try {
      await sayfa.evaluate(() => {
        document.getElementById('everythingDurum').textContent =
          "Everything'e ulaşılamadı: No connection could be made because the target machine actively refused it.";
      });
      const dar = await sayfa.evaluate(() => {
        const kart = document.querySelector('.kart').getBoundingClientRect();
        const bul = document.getElementById('bul').getBoundingClientRect();
        const satir = document.getElementById('everythingDurum').getBoundingClientRect();
        return {
          tasmaYok: document.documentElement.scrollWidth <= innerWidth,
          kartta: bul.right <= kart.right - 20 && satir.left >= kart.left + 20,
          yanyana: satir.right <= bul.left,
        };
      });
      assert.deepEqual(dar, { tasmaYok: true, kartta: true, yanyana: true });
    } finally {
      await sayfa.setViewportSize({ width: 720, height: 860 });
    }
  });

  // Words of the element's text that the layout split over two lines.
  function bolunenKelimeler(secici) {
    return sayfa.evaluate((secici) => {
      const oge = document.querySelector(secici);
      const metin = oge.firstChild;
      const bolunen = [];
      let konum = 0;
      for (const kelime of metin.textContent.split(' ')) {
        const r = document.createRange();
        r.setStart(metin, konum);
        r.setEnd(metin, konum + kelime.length);
        if (kelime !== '' && r.getClientRects().length !== 1) bolunen.push(kelime);
        konum += kelime.length + 1;
      }
      return { bolunen, satirlar: Math.round(oge.getBoundingClientRect().height / parseFloat(getComputedStyle(oge).lineHeight)) };
    }, secici);
  }

  for (const tema of ['light', 'dark']) {
    await t.test(`sayfanın pürüzleri giderildi (${tema})`, async () => {
      const renk = tema === 'dark' ? RENKLER.koyu : RENKLER.acik;
      await sayfa.evaluate((tema) => document.documentElement.setAttribute('data-theme', tema), tema);
      try {
        // A failed probe, a corrected address and a save: the red line does not stay beside the good address.
        await sayfa.fill('#everything', d.everything.adres('/yok'));
        const kotu = await yoklaVeBekle(sayfa, '#sina', 'kötü adresin sınaması');
        assert.equal(kotu.durum, 'hata');
        assert.equal(kotu.renk, rgb(renk.hata));
        await sayfa.fill('#everything', d.everything.adres());
        assert.deepEqual([(await everythingGorunumu(sayfa)).metin, (await everythingGorunumu(sayfa)).durum], ['', '']);
        const gozcu = await yenidenBaslamaGozcusu(d.port);
        assert.equal((await kaydetVeBekle(sayfa, 'düzeltilmiş adresin kaydı')).mesaj, KAYDEDILDI);
        await gozcu();
        const g = await everythingGorunumu(sayfa);
        assert.notEqual(g.durum, 'hata', g.metin);
        assert.equal(g.everything, d.everything.adres());
        const iyi = await yoklaVeBekle(sayfa, '#sina', 'iyi adresin sınaması');
        assert.match(iyi.metin, YANIT_VERIYOR);
        assert.equal(iyi.renk, rgb(renk.ok));

        // An outcome that arrives after the field changed is not shown beside the new address.
        await sayfa.fill('#everything', d.everything.adres('/bekle'));
        await sayfa.click('#sina');
        await bekle(() => d.everything.bekleyenSayisi() === 1, 'bekletilen sınama');
        await sayfa.fill('#everything', d.everything.adres('/yok'));
        d.everything.birak();
        await bekle(async () => !(await everythingGorunumu(sayfa)).sinaKapali, 'sınamanın bitmesi');
        assert.deepEqual([(await everythingGorunumu(sayfa)).metin, (await everythingGorunumu(sayfa)).durum], ['', '']);
        await sayfa.fill('#everything', d.everything.adres());

        // One folder per line looks like one line, however long.
        const kokler = await sayfa.evaluate(() => {
          const k = document.getElementById('kokler');
          const once = k.value;
          k.value = 'D:\\Projeler';
          const kisa = k.scrollHeight;
          k.value = 'D:\\Projeler\\' + 'Uzun Klasör Adı '.repeat(12) + 'Son';
          const uzun = { yukseklik: k.scrollHeight, genislik: k.scrollWidth > k.clientWidth };
          k.value = once;
          return { wrap: k.getAttribute('wrap'), bosluk: getComputedStyle(k).whiteSpace, kisa, uzun };
        });
        assert.deepEqual(kokler, { wrap: 'off', bosluk: 'pre', kisa: kokler.kisa, uzun: { yukseklik: kokler.kisa, genislik: true } });

        // At phone width lines break between words, never inside "(4 ms)".
        await sayfa.setViewportSize({ width: 360, height: 860 });
        try {
          await sayfa.evaluate(() => {
            document.getElementById('everythingDurum').textContent = 'Everything yanıt veriyor (4\u00a0ms).';
            document.getElementById('mesaj').textContent =
              'port 127.0.0.1:65535 açılamadı (başka bir program kullanıyor olabilir)';
          });
          const satir = await bolunenKelimeler('#everythingDurum');
          const mesaj = await bolunenKelimeler('#mesaj');
          assert.deepEqual(satir.bolunen, []);
          assert.deepEqual(mesaj.bolunen, []);
          // Both did wrap: the check above had something to see.
          assert.ok(satir.satirlar > 1 && mesaj.satirlar > 1, JSON.stringify([satir, mesaj]));
          await sayfa.screenshot({ path: path.join(EKRAN, `ayar-telefon-${tema}.png`), fullPage: true });
        } finally {
          await sayfa.setViewportSize({ width: 720, height: 860 });
        }

        // "Pencereyi Kapat" on a tab the browser will not close says it can be closed by hand.
        await mesajlariKaydet(sayfa);
        await sayfa.click('#kapat');
        await bekle(async () => (await form(sayfa)).mesaj === KAPATILMADI, 'kapatılamayan sekmenin iletisi', 5000);
        const f = await form(sayfa);
        assert.equal(f.durum, '');
        assert.equal(f.mesajRengi, rgb(renk.yazi));
        assert.equal(sayfa.isClosed(), false);
        await sayfa.screenshot({ path: path.join(EKRAN, `ayar-puruz-${tema}.png`), fullPage: true });
      } finally {
        await sayfa.evaluate(() => document.documentElement.removeAttribute('data-theme'));
      }
    });
  }

  await t.test('Pencereyi Kapat betiğin açtığı pencereyi kapatır', async () => {
    const [acilan] = await Promise.all([
      sayfa.waitForEvent('popup'),
      sayfa.evaluate((adres) => { window.open(adres); }, sayfa.url()),
    ]);
    await bekle(async () => (await form(acilan)).dinle !== '', 'açılan pencerenin dolması');
    const kapandi = acilan.waitForEvent('close', { timeout: 10000 });
    // The window may close while the click is still being reported: that is the point.
    await acilan.click('#kapat', { noWaitAfter: true }).catch((e) => {
      if (!acilan.isClosed()) throw e;
    });
    await kapandi;
    assert.equal(acilan.isClosed(), true);
  });

  // The web application's guide (docs/web-uygulamasi.md) carries an example on the kit; it runs
  // here, in a page at the allowed origin, against this program moved to the example's second
  // address, so that the guide cannot drift from it.
  await t.test('rehberdeki örnek gerçek programla çalışır', async (tt) => {
    const ornek = fs.readFileSync(path.resolve(__dirname, '../../docs/ornek.js'), 'utf8');
    const [, ikinci] = /adresler: \['http:\/\/127\.0\.0\.1:7777', 'http:\/\/127\.0\.0\.1:(\d+)'\]/.exec(ornek);
    const yeniPort = Number(ikinci);
    if (!(await portBosMu(yeniPort))) {
      tt.skip(`127.0.0.1:${yeniPort} bu makinede kullanımda`);
      return;
    }
    const baslik = { 'X-Ayar-Token': d.token };
    const ayar = await (await fetch(`http://127.0.0.1:${d.port}/ayar/api/config`, { headers: baslik })).json();
    const klasor = path.join(d.gecici, 'programlar');
    fs.mkdirSync(klasor, { recursive: true });
    fs.writeFileSync(path.join(klasor, 'parca.nc'), 'G0 X0\n');
    const koken = 'https://uygulama.example';
    const kayit = await fetch(`http://${ayar.dinle}/ayar/api/kaydet`, {
      method: 'POST', headers: baslik,
      body: JSON.stringify({ dinle: `127.0.0.1:${yeniPort}`, everything: d.everything.adres(), izinliKoken: koken,
        kokler: [klasor], windowsAcilis: false }),
    });
    assert.equal(kayit.status, 200, await kayit.text());
    await bekle(() => baglanirMi(yeniPort), `127.0.0.1:${yeniPort} dinliyor`);

    const web = await d.tarayici.newPage();
    try {
      const dosyalar = {
        '/ornek.js': ornek,
        '/senvar-istemci.js': fs.readFileSync(path.resolve(__dirname, '../../kit/senvar-istemci.js'), 'utf8'),
      };
      await web.route(`${koken}/**`, (r) => {
        const yol = new URL(r.request().url()).pathname;
        if (yol in dosyalar) return r.fulfill({ status: 200, contentType: 'text/javascript', body: dosyalar[yol] });
        return r.fulfill({
          status: 200, contentType: 'text/html; charset=utf-8',
          body: '<!doctype html><title>uygulama</title><script type="module">' +
            'import * as ornek from "/ornek.js"; window.ornek = ornek;</script>',
        });
      });
      await web.goto(`${koken}/`);
      await bekle(() => web.evaluate(() => window.ornek !== undefined), 'örneğin yüklenmesi');
      // Asked from a script run as by a click, headless Chromium's answer to the permission
      // question is "block": the example says so.
      assert.deepEqual(await web.evaluate(() => window.ornek.baglan()), {
        bagli: false, tur: 'izinYok',
        metin: 'Tarayıcı bu sitenin bilgisayardaki programlara bağlanmasını engelliyor. Adres çubuğundaki ' +
          'site ayarlarından yerel ağ erişimine izin verin.',
      });
      await d.tarayici.grantPermissions(['local-network-access'], { origin: koken });
      assert.deepEqual(await web.evaluate(() => window.ornek.baglan()),
        { bagli: true, metin: `Senvar Dosya Sunucusu ${SURUM} (http://127.0.0.1:${yeniPort})` });
      assert.equal(await web.evaluate(() => window.ornek.ilkProgramiUsbyeKopyala('parca')), 'Program bulunamadı.');
      assert.ok(d.everything.istekler.some((u) => u.includes('search=parca')), d.everything.istekler.join(' '));
    } finally {
      await web.close();
    }
  });

  await t.test('program Kapat gibi SIGTERM ile 0 koduyla çıkar', async () => {
    d.program.kill('SIGTERM');
    const { kod } = await d.cikis;
    assert.equal(kod, 0);
    for (const satir of ['yeniden kurulamadı', 'dosyaya yazılamadı', 'açılış ayarı yapılamadı']) {
      assert.ok(!d.stderr.includes(satir), d.stderr);
    }
  });
});
