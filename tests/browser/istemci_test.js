'use strict';
// The web application's browser kit (kit/senvar-istemci.js) in headless Chromium, in a page at the
// allowed origin, against the built program: every kind of failure produced for real.
//
// Usage: node istemci_test.js PROGRAM
//
// PROGRAM (the native build) starts with a settings file of its own: a free port, a stand-in for
// Everything that answers by the search text, the allowed origin https://uygulama.example and one
// root folder.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const { bekle, bosPort, baglanirMi } = require('./ortak');

const PROGRAM = process.argv[2] ? path.resolve(process.argv[2]) : '';
const KOK = path.resolve(__dirname, '../..');
const KOKEN = 'https://uygulama.example';
const YABANCI = 'https://baska.example';
const SURUM = /project\([^)]*\bVERSION\s+([0-9.]+)/.exec(fs.readFileSync(path.join(KOK, 'CMakeLists.txt'), 'utf8'))[1];
const API = 2;

async function sunucu(isle) {
  const s = http.createServer(isle);
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  return {
    port: s.address().port,
    adres: `http://127.0.0.1:${s.address().port}`,
    kapat: () => new Promise((r) => { s.close(r); s.closeAllConnections(); }),
  };
}

// Everything's stand-in, by the search text: its own pages and failures, a hang, a JSON answer.
function sahteEverything() {
  return sunucu((istek, cevap) => {
    const arama = new URL(istek.url, 'http://x').searchParams.get('search');
    const sayfa = (durum, govde) => {
      cevap.writeHead(durum, { 'Content-Type': 'text/html' });
      cevap.end(govde);
    };
    if (arama === 'yok') sayfa(404, '<html><body>404 Not Found</body></html>');
    else if (arama === 'parola') sayfa(401, '<html><body>401 Unauthorized</body></html>');
    else if (arama === 'bozuk') sayfa(500, '<html><body>500</body></html>');
    else if (arama === 'html') sayfa(200, '<html><body>Everything</body></html>');
    else if (arama === 'bekle') setTimeout(() => sayfa(200, '{}'), 5000);
    else if (arama === 'asili') { /* accepts and never answers */ }
    else {
      cevap.writeHead(200, { 'Content-Type': 'application/json' });
      cevap.end(JSON.stringify({ totalResults: 1, results: [{ type: 'file', name: 'parca.nc', path: 'C:\\CNC', search: arama }] }));
    }
  });
}

const d = {};

before(async () => {
  assert.ok(PROGRAM && fs.existsSync(PROGRAM), `kullanım: node istemci_test.js PROGRAM (${PROGRAM})`);
  d.gecici = fs.mkdtempSync(path.join(os.tmpdir(), 'senvar-istemci-'));
  d.klasor = path.join(d.gecici, 'programlar');
  fs.mkdirSync(d.klasor);
  fs.writeFileSync(path.join(d.klasor, 'parca.nc'), 'G0 X0\n');
  d.everything = await sahteEverything();
  d.port = await bosPort();
  d.adres = `http://127.0.0.1:${d.port}`;
  const appData = path.join(d.gecici, 'appdata');
  fs.mkdirSync(path.join(appData, 'Senvar'), { recursive: true });
  fs.writeFileSync(path.join(appData, 'Senvar', 'file-server.json'), JSON.stringify({
    dinle: `127.0.0.1:${d.port}`, everything: d.everything.adres, izinliKoken: KOKEN, kokler: [d.klasor], windowsAcilis: false,
  }));
  const bin = path.join(d.gecici, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  d.program = spawn(PROGRAM, [], {
    env: { ...process.env, AppData: appData, PATH: `${bin}:${process.env.PATH}` }, stdio: ['ignore', 'ignore', 'ignore'],
  });
  d.cikis = new Promise((resolve) => d.program.once('exit', (kod) => resolve(kod)));
  await bekle(() => baglanirMi(d.port), 'programın dinlemesi');

  d.tarayici = await chromium.launchPersistentContext(path.join(d.gecici, 'profil'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const modul = fs.readFileSync(path.join(KOK, 'kit/senvar-istemci.js'), 'utf8');
  // The web application's pages: the kit as a module beside a page with one button, whose click
  // (a real user activation) connects.
  for (const koken of [KOKEN, YABANCI]) {
    await d.tarayici.route(`${koken}/**`, (r) => {
      if (new URL(r.request().url()).pathname === '/senvar-istemci.js') {
        return r.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8', body: modul });
      }
      return r.fulfill({
        status: 200, contentType: 'text/html; charset=utf-8',
        body: '<!doctype html><title>uygulama</title><button id="baglan">Bağlan</button><script type="module">' +
          'import { SenvarIstemcisi } from "/senvar-istemci.js";' +
          'document.getElementById("baglan").onclick = () => { window.tiklama = window.istemci.baglan()' +
          '.then((d) => ({ deger: d }), (e) => ({ tur: e.tur, durum: e.durum, mesaj: e.mesaj })); };' +
          // Connecting as the page loads, outside any click, to the addresses of the page's query.
          'const sonuc = (p) => p.then((d) => ({ deger: d }), (e) => ({ tur: e.tur, durum: e.durum, mesaj: e.mesaj }));' +
          'const a = new URLSearchParams(location.search).getAll("adres");' +
          'window.acilista = a.length ? sonuc(new SenvarIstemcisi({ adresler: a }).baglan()) : null;' +
          'window.SenvarIstemcisi = SenvarIstemcisi; window.hazir = true;</script>',
      });
    });
  }
  d.sayfa = d.tarayici.pages()[0] || await d.tarayici.newPage();
  d.cdp = await d.tarayici.newCDPSession(d.sayfa);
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

async function izin(koken, ayar) {
  for (const name of ['loopback-network', 'local-network-access']) {
    await d.cdp.send('Browser.setPermission', { permission: { name }, setting: ayar, origin: koken });
  }
}

async function ac(sayfa, koken, sorgu = '') {
  await sayfa.goto(`${koken}/${sorgu}`);
  await bekle(() => sayfa.evaluate(() => window.hazir === true), 'sayfanın modülü yüklemesi');
}

// Runs `islem` (a function text of `istemci`) in the page with a fresh client: {deger} or the failure.
function calistir(sayfa, secenekler, islem) {
  return sayfa.evaluate(async ([secenekler, islem]) => {
    window.istemci = new window.SenvarIstemcisi(secenekler);
    try {
      return { deger: await (0, eval)(`(istemci) => ${islem}`)(window.istemci) };
    } catch (e) {
      return { tur: e.tur, durum: e.durum, mesaj: e.mesaj, sinif: e.constructor.name };
    }
  }, [secenekler, islem]);
}

test('kit gerçek programla, her hata türü', async (t) => {
  const sayfa = d.sayfa;
  const adresler = [d.adres];

  await t.test('izin sorulmadan önce: izinBekleniyor, tıklamayla sorulup reddedilince izinYok', async () => {
    const istekler = [];
    const kaydet = (i) => { if (i.url().startsWith(d.adres)) istekler.push(i.url()); };
    sayfa.on('request', kaydet);
    await ac(sayfa, KOKEN, '?' + new URLSearchParams({ adres: d.adres }));
    sayfa.off('request', kaydet);
    assert.deepEqual(await calistir(sayfa, { adresler }, 'istemci.izinDurumu()'), { deger: 'sorulacak' });
    const h = await sayfa.evaluate(() => window.acilista);
    assert.equal(h.tur, 'izinBekleniyor', JSON.stringify(h));
    assert.equal(h.durum, 0);
    // Nothing was sent: the browser would have asked the user unprompted, or not at all.
    assert.deepEqual(istekler, []);
    // From a click the browser asks; headless Chromium answers its question with "block".
    await sayfa.click('#baglan');
    const r = await sayfa.evaluate(() => window.tiklama);
    assert.equal(r.tur, 'izinYok', JSON.stringify(r));
    assert.deepEqual(await calistir(sayfa, { adresler }, 'istemci.izinDurumu()'), { deger: 'reddedildi' });
    await izin(KOKEN, 'denied');
    assert.equal((await calistir(sayfa, { adresler }, 'istemci.baglan()')).tur, 'izinYok');
  });

  await t.test('izin verilince programı ve sürümünü bulur', async () => {
    await izin(KOKEN, 'granted');
    assert.deepEqual(await calistir(sayfa, { adresler }, 'istemci.izinDurumu()'), { deger: 'verildi' });
    assert.deepEqual(await calistir(sayfa, { adresler }, 'istemci.baglan()'), { deger: { adres: d.adres, surum: SURUM, api: API } });
  });

  await t.test('başka porta taşınan programı adres listesinde bulur, sonra önce onu dener', async () => {
    await sayfa.evaluate(() => localStorage.clear());
    const bos = `http://127.0.0.1:${await bosPort()}`;
    const liste = [bos, d.adres];
    assert.deepEqual(await calistir(sayfa, { adresler: liste, zamanAsimiMs: 3000 }, 'istemci.baglan()'),
      { deger: { adres: d.adres, surum: SURUM, api: API } });
    const istekler = [];
    const kaydet = (i) => { if (i.url().endsWith('/surum')) istekler.push(i.url()); };
    sayfa.on('request', kaydet);
    try {
      await ac(sayfa, KOKEN);
      assert.deepEqual(await calistir(sayfa, { adresler: liste }, 'istemci.baglan()'), { deger: { adres: d.adres, surum: SURUM, api: API } });
    } finally {
      sayfa.off('request', kaydet);
    }
    assert.deepEqual(istekler, [`${d.adres}/surum`]);
  });

  await t.test('çağrılar ve programın her hata cevabı', async () => {
    const program = path.join(d.klasor, 'parca.nc');
    const satirlar = [
      ['istemci.ara("parca", {adet: 5})', { deger: { totalResults: 1, results: [{ type: 'file', name: 'parca.nc', path: 'C:\\CNC', search: 'parca' }] } }],
      [`istemci.dosya(${JSON.stringify(program)})`, { deger: 'G0 X0\n' }],
      ['istemci.suruculer()', { deger: [] }],
      // Refused by the kit before it is sent.
      ['istemci.ara("")', { tur: 'gecersiz', durum: 0, mesaj: 'Aranacak metin boş olamaz.' }],
      ['istemci.dosya("/etc/passwd.nc")', { tur: 'izinsiz', durum: 403, mesaj: 'izinli klasör dışında' }],
      ['istemci.dosya("/etc/passwd")', { tur: 'izinsiz', durum: 403, mesaj: 'izinli olmayan dosya türü' }],
      [`istemci.dosya(${JSON.stringify(path.join(d.klasor, 'yok.nc'))})`, { tur: 'bulunamadi', durum: 404, mesaj: 'dosya açılamadı' }],
      ['istemci.programlar("E:")', { tur: 'izinsiz', durum: 403, mesaj: 'geçersiz sürücü' }],
      ['istemci.yaz("E:", "parca", "G0")', { tur: 'izinsiz', durum: 403, mesaj: 'geçersiz sürücü' }],
      ['istemci.sil("E:", ["parca.nc"])', { tur: 'izinsiz', durum: 403, mesaj: 'geçersiz sürücü' }],
      // Everything's own answers, relayed by the program under the JSON type.
      ['istemci.ara("yok")', { tur: 'bulunamadi', durum: 404, mesaj: 'İstenen bulunamadı. (HTTP 404)' }],
      ['istemci.ara("parola")', { tur: 'izinsiz', durum: 401,
        mesaj: 'Everything kullanıcı adı ve parola istiyor; Everything\'in HTTP Server ayarlarında bunları kaldırın.' }],
      ['istemci.ara("bozuk")', { tur: 'sunucuHatasi', durum: 500, mesaj: 'Senvar Dosya Sunucusu isteği yerine getiremedi. (HTTP 500)' }],
      ['istemci.ara("html")', { tur: 'everythingKapali', durum: 200,
        mesaj: 'Everything\'in adresinde Everything değil, başka bir program yanıt veriyor.' }],
    ];
    for (const [islem, beklenen] of satirlar) {
      const r = await calistir(sayfa, { adresler }, islem);
      if (r.sinif) assert.equal(r.sinif, 'SenvarHatasi', islem);
      delete r.sinif;
      assert.deepEqual(r, beklenen, islem);
    }
    const z = await calistir(sayfa, { adresler, zamanAsimiMs: 500 }, 'istemci.ara("bekle")');
    assert.deepEqual([z.tur, z.durum], ['zamanAsimi', 0]);
  });

  await t.test('çağrı seçenekleri, kitin kendi reddi ve yeni uçlar', async () => {
    const satirlar = [
      // Each call's own limit, and its abort signal: a search as one types aborts the one before.
      ['istemci.ara("bekle", { zamanAsimiMs: 300 })', { tur: 'zamanAsimi', durum: 0, mesaj: 'Senvar Dosya Sunucusu zamanında yanıt vermedi. (300 ms)' }],
      ['(() => { const a = new AbortController(); const p = istemci.ara("bekle", { signal: a.signal }); ' +
        'setTimeout(() => a.abort(), 100); return p; })()', { tur: 'iptal', durum: 0, mesaj: 'İstek iptal edildi.' }],
      ['istemci.suruculer({ signal: AbortSignal.abort() })', { tur: 'iptal', durum: 0, mesaj: 'İstek iptal edildi.' }],
      ['istemci.ara(undefined)', { tur: 'gecersiz', durum: 0, mesaj: 'Aranacak metin boş olamaz.' }],
      ['istemci.ara("x", { json: 1 })', { tur: 'gecersiz', durum: 0, mesaj: 'Bilinmeyen seçenek: json' }],
      ['istemci.dosya(undefined)', { tur: 'gecersiz', durum: 0, mesaj: 'Dosyanın yolu verilmedi.' }],
      ['istemci.programlar("E:\\\\")', { tur: 'gecersiz', durum: 0, mesaj: 'Sürücü adı bir harf ve iki noktadan oluşmalı (örneğin E:): E:\\' }],
      ['istemci.surucuBilgileri()', { deger: [] }],
      ['istemci.sil("E:", ["A.NC", "A.NC"])', { tur: 'izinsiz', durum: 403, mesaj: 'geçersiz sürücü' }],
    ];
    for (const [islem, beklenen] of satirlar) {
      const r = await calistir(sayfa, { adresler }, islem);
      if (r.sinif) assert.equal(r.sinif, 'SenvarHatasi', islem);
      delete r.sinif;
      assert.deepEqual(r, beklenen, islem);
    }
  });

  await t.test('yanıt vermeyen Everything: kitin varsayılan sınırıyla everythingKapali', async () => {
    const once = Date.now();
    const r = await calistir(sayfa, { adresler }, 'istemci.ara("asili")');
    assert.deepEqual(r, { tur: 'everythingKapali', durum: 502, sinif: 'SenvarHatasi',
      mesaj: 'Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?' });
    // The program's own limit, not the kit's, ended it.
    assert.ok(Date.now() - once < 15000, `${Date.now() - once} ms`);
  });

  await t.test('başka bir program: baskaProgram', async () => {
    const cors = await sunucu((istek, cevap) => {
      cevap.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      cevap.end('{"ad":"Baska"}');
    });
    const duz = await sunucu((istek, cevap) => { cevap.writeHead(200, { 'Content-Type': 'text/html' }); cevap.end('<html>'); });
    try {
      await izin(KOKEN, 'granted');
      const a = await calistir(sayfa, { adresler: [cors.adres] }, 'istemci.baglan()');
      assert.deepEqual([a.tur, a.durum], ['baskaProgram', 200]);
      const b = await calistir(sayfa, { adresler: [duz.adres] }, 'istemci.baglan()');
      assert.deepEqual([b.tur, b.durum], ['baskaProgram', 0]);
      assert.equal(b.mesaj, 'Bu adreste Senvar Dosya Sunucusu değil, başka bir program yanıt veriyor.');
    } finally {
      await cors.kapat();
      await duz.kapat();
    }
  });

  await t.test('izinli olmayan köken: kokenReddedildi', async () => {
    const yabanci = await d.tarayici.newPage();
    try {
      await izin(YABANCI, 'granted');
      await ac(yabanci, YABANCI);
      const r = await calistir(yabanci, { adresler }, 'istemci.baglan()');
      assert.deepEqual([r.tur, r.durum], ['kokenReddedildi', 403]);
      // The program's other answers stay closed to it: a call is told the same.
      const a = await calistir(yabanci, { adresler }, 'istemci.ara("parca")');
      assert.deepEqual([a.tur, a.durum], ['kokenReddedildi', 403]);
    } finally {
      await yabanci.close();
    }
  });

  await t.test('Everything kapalı: everythingKapali', async () => {
    await d.everything.kapat();
    d.everything = null;
    const r = await calistir(sayfa, { adresler }, 'istemci.ara("parca")');
    assert.deepEqual(r, { tur: 'everythingKapali', durum: 502, sinif: 'SenvarHatasi',
      mesaj: 'Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?' });
  });

  await t.test('program durunca: programYok', async () => {
    d.program.kill('SIGTERM');
    assert.equal(await d.cikis, 0);
    const r = await calistir(sayfa, { adresler }, 'istemci.baglan()');
    assert.deepEqual([r.tur, r.durum], ['programYok', 0]);
    assert.equal(r.mesaj, 'Senvar Dosya Sunucusu\'na ulaşılamadı. Program bu bilgisayarda kurulu ve çalışıyor mu?');
  });
});
