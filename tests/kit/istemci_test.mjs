// The browser kit's pure parts, and its client against stand-ins on loopback, in Node's own runner:
//   node --test tests/kit/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  DEPO_ANAHTARI, HATA_TURLERI, METINLER, SenvarHatasi, SenvarIstemcisi, adresSirasi, aramaSorgusu, cevapHatasi,
  durumTuru, geriDonusMu, surumCevabiMi,
} from '../../kit/senvar-istemci.js';

const KOK = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PROJE_SURUMU = /project\([^)]*\bVERSION\s+([0-9.]+)/.exec(fs.readFileSync(path.join(KOK, 'CMakeLists.txt'), 'utf8'))[1];

test('paket programın sürümünü taşır, yalnızca modülü ve bildirimlerini', () => {
  const paket = JSON.parse(fs.readFileSync(path.join(KOK, 'kit/package.json'), 'utf8'));
  assert.equal(paket.version, PROJE_SURUMU);
  assert.equal(paket.type, 'module');
  assert.equal(paket.private, true);
  assert.equal(paket.types, './senvar-istemci.d.ts');
  assert.deepEqual(paket.exports, { '.': { types: './senvar-istemci.d.ts', default: './senvar-istemci.js' } });
  assert.equal(paket.dependencies, undefined);
  for (const dosya of paket.files) assert.ok(fs.existsSync(path.join(KOK, 'kit', dosya)), dosya);
  // Every export of the module is declared.
  const bildirim = fs.readFileSync(path.join(KOK, 'kit/senvar-istemci.d.ts'), 'utf8');
  const modul = fs.readFileSync(path.join(KOK, 'kit/senvar-istemci.js'), 'utf8');
  for (const [, ad] of modul.matchAll(/^export (?:const|class|function|async function) (\w+)/gm)) {
    assert.match(bildirim, new RegExp(`export (?:const|class|function) ${ad}\\b`), ad);
  }
  for (const tur of HATA_TURLERI) assert.match(bildirim, new RegExp(`'${tur}'`), tur);
});

test('adres sırası: hatırlanan önce, her adres bir kez', () => {
  const a = 'http://127.0.0.1:7777', b = 'http://127.0.0.1:7778', c = 'http://localhost:7779';
  const satirlar = [
    [[a, b, c], null, [a, b, c]],
    [[a, b, c], b, [b, a, c]],
    [[a, b, c], b + '/', [b, a, c]],
    [[a + '/', b, a], c + '0', [a, b]],
    [[a, b], 'http://127.0.0.1:9999', [a, b]],
    [[a, b], '', [a, b]],
  ];
  for (const [adresler, hatirlanan, beklenen] of satirlar) {
    assert.deepEqual(adresSirasi(adresler, hatirlanan), beklenen, `${adresler} / ${hatirlanan}`);
  }
});

test('arama sorgusu: her zaman j=1, istenen sütunlar, bilinmeyen seçenek reddedilir', () => {
  const satirlar = [
    ['parca', undefined, 'search=parca&j=1&path_column=1&size_column=1'],
    ['a b&c=1', { sutunlar: [] }, 'search=a+b%26c%3D1&j=1'],
    ['x', { sutunlar: ['degistirilme', 'olusturulma'], adet: 20, atla: 40 },
      'search=x&j=1&date_modified_column=1&date_created_column=1&c=20&o=40'],
    ['x', { sutunlar: ['yol'], sirala: 'date_modified', artan: false, buyukKucukHarf: true, yolda: true },
      'search=x&j=1&path_column=1&sort=date_modified&ascending=0&i=1&p=1'],
    ['x', { sutunlar: [], tamKelime: true, duzenliIfade: false, aksan: true, adet: undefined }, 'search=x&j=1&w=1&r=0&m=1'],
  ];
  for (const [sorgu, secenekler, beklenen] of satirlar) assert.equal(aramaSorgusu(sorgu, secenekler), beklenen);
  assert.throws(() => aramaSorgusu('x', { json: 0 }), TypeError);
  assert.throws(() => aramaSorgusu('x', { sutunlar: ['ad'] }), TypeError);
});

test('cevap hataları: programın düz metni, Everything\'in sayfalarına kitin metni', () => {
  const duz = 'text/plain; charset=utf-8', json = 'application/json; charset=utf-8';
  const satirlar = [
    [400, duz, 'search parametresi gerekli\n', 'gecersiz', 'search parametresi gerekli'],
    [403, duz, 'izinli klasör dışında\n', 'izinsiz', 'izinli klasör dışında'],
    [404, duz, 'dosya açılamadı\n', 'bulunamadi', 'dosya açılamadı'],
    [500, duz, 'dosya yazılamadı\n', 'sunucuHatasi', 'dosya yazılamadı'],
    [502, duz, 'Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?\n', 'everythingKapali',
      'Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?'],
    // Everything's own pages come under the JSON type: never shown as they are.
    [404, json, '<html><body>404 Not Found</body></html>', 'bulunamadi', `${METINLER.bulunamadi} (HTTP 404)`],
    [401, json, '<html>401 Unauthorized</html>', 'izinsiz',
      'Everything kullanıcı adı ve parola istiyor; Everything\'in HTTP Server ayarlarında bunları kaldırın.'],
    [503, null, '', 'sunucuHatasi', `${METINLER.sunucuHatasi} (HTTP 503)`],
    [405, duz, '', 'sunucuHatasi', `${METINLER.sunucuHatasi} (HTTP 405)`],
  ];
  for (const [durum, tur, govde, beklenenTur, mesaj] of satirlar) {
    const h = cevapHatasi(durum, tur, govde);
    assert.ok(h instanceof SenvarHatasi && h instanceof Error);
    assert.deepEqual([h.tur, h.durum, h.mesaj, h.message, h.name], [beklenenTur, durum, mesaj, mesaj, 'SenvarHatasi']);
    assert.equal(durumTuru(durum), beklenenTur);
  }
  for (const tur of HATA_TURLERI) assert.equal(typeof METINLER[tur], 'string', tur);
});

test('sürüm cevabı ve geri dönüş adresleri', () => {
  assert.ok(surumCevabiMi({ ad: 'Senvar Dosya Sunucusu', surum: '1.0.0', api: 1 }));
  for (const g of [null, [], 'x', { ad: 'Senvar Dosya Sunucusu', surum: 1, api: 1 }, { ad: 'senvar dosya sunucusu', surum: '1', api: 1 },
    { ad: 'Senvar Dosya Sunucusu', surum: '1.0.0' }, { totalResults: 0, results: [] }]) {
    assert.equal(surumCevabiMi(g), false, JSON.stringify(g));
  }
  for (const h of ['localhost', 'LOCALHOST', 'uygulama.localhost', '127.0.0.1', '127.1.2.3', '[::1]', '::1']) assert.ok(geriDonusMu(h), h);
  for (const h of ['senvar.com.tr', '192.168.1.5', '127.0.0.1.example', 'localhost.example', '10.0.0.1', '']) {
    assert.equal(geriDonusMu(h), false, h);
  }
});

// A stand-in on a free loopback port: `isle(istek, cevap)` answers.
async function sunucu(isle) {
  const s = http.createServer(isle);
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  return {
    adres: `http://127.0.0.1:${s.address().port}`,
    kapat: () => new Promise((r) => { s.close(r); s.closeAllConnections(); }),
  };
}

const SURUM = JSON.stringify({ ad: 'Senvar Dosya Sunucusu', surum: PROJE_SURUMU, api: 1 });

// Headers a request may carry: those the program's gate allows, and those fetch sets itself (a
// page cannot set them, and the browser asks no preflight for them).
const IZINLI_BASLIKLAR = new Set(['content-type', 'accept', 'authorization', 'x-auth', 'host', 'connection',
  'content-length', 'user-agent', 'accept-language', 'accept-encoding', 'sec-fetch-mode']);

function program(istekler = [], basliklar = new Set()) {
  return sunucu((istek, cevap) => {
    istekler.push(`${istek.method} ${istek.url}`);
    for (const ad of Object.keys(istek.headers)) basliklar.add(ad);
    const yol = new URL(istek.url, 'http://x').pathname;
    if (yol === '/surum') {
      cevap.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
      cevap.end(SURUM + '\n');
    } else if (yol === '/usb/sil') {
      let govde = '';
      istek.on('data', (p) => { govde += p; });
      istek.on('end', () => {
        const { dosyalar } = JSON.parse(govde);
        cevap.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
        cevap.end(JSON.stringify(dosyalar.map((name) => (name.endsWith('.nc') ? { name, ok: true } : { name, ok: false, hata: 'izinli değil' }))));
      });
    } else {
      cevap.writeHead(403, { 'Content-Type': 'text/plain; charset=utf-8' });
      cevap.end('geçersiz sürücü\n');
    }
  });
}

async function hataTuru(f) {
  try {
    await f();
  } catch (e) {
    assert.ok(e instanceof SenvarHatasi, String(e));
    return [e.tur, e.durum];
  }
  assert.fail('hata beklenirdi');
}

test('istemci: taşınan programı adres listesinde bulur ve hatırlar', async () => {
  const depo = new Map();
  globalThis.localStorage = { getItem: (k) => depo.get(k) ?? null, setItem: (k, v) => depo.set(k, String(v)) };
  const kapali = await sunucu(() => {});
  const kapaliAdres = kapali.adres;
  await kapali.kapat();
  const istekler = [];
  const basliklar = new Set();
  const p = await program(istekler, basliklar);
  const baska = await sunucu((istek, cevap) => { cevap.writeHead(200, { 'Content-Type': 'text/html' }); cevap.end('<html>'); });
  try {
    const istemci = new SenvarIstemcisi({ adresler: [kapaliAdres, baska.adres, p.adres], zamanAsimiMs: 2000 });
    assert.deepEqual(await istemci.durum(), { adres: p.adres, surum: PROJE_SURUMU });
    assert.equal(depo.get(DEPO_ANAHTARI), p.adres);
    // The next client tries the remembered address first.
    istekler.length = 0;
    const sonraki = new SenvarIstemcisi({ adresler: [kapaliAdres, baska.adres, p.adres] });
    assert.deepEqual(await sonraki.durum(), { adres: p.adres, surum: PROJE_SURUMU });
    assert.deepEqual(istekler, ['GET /surum']);
    assert.deepEqual(await sonraki.sil('E:', ['A.nc', 'a.txt']), { 'A.nc': { ok: true }, 'a.txt': { ok: false, hata: 'izinli değil' } });
    assert.deepEqual(await hataTuru(() => sonraki.programlar('C:')), ['izinsiz', 403]);
    assert.deepEqual(await hataTuru(() => sonraki.yaz('C:', 'parca', 'G0', { uzerineYaz: true })), ['izinsiz', 403]);
    assert.ok(istekler.includes('POST /usb/yaz?surucu=C%3A&ad=parca&uzerineYaz=1'), istekler.join(' '));
    assert.deepEqual([...basliklar].filter((ad) => !IZINLI_BASLIKLAR.has(ad)), []);
    // Only another program answers: that is what is said.
    assert.deepEqual(await hataTuru(() => new SenvarIstemcisi({ adresler: [kapaliAdres, baska.adres] }).durum()), ['baskaProgram', 200]);
    assert.deepEqual(await hataTuru(() => new SenvarIstemcisi({ adresler: [kapaliAdres] }).durum()), ['programYok', 0]);
  } finally {
    delete globalThis.localStorage;
    await p.kapat();
    await baska.kapat();
  }
});

test('istemci: reddedilen köken, susan sunucu', async () => {
  const ret = await sunucu((istek, cevap) => { cevap.writeHead(403, { 'Content-Type': 'text/plain; charset=utf-8' }); cevap.end('yetkisiz\n'); });
  const susan = await sunucu(() => {});
  // Its header, then nothing: the limit covers the body too.
  const yarim = await sunucu((istek, cevap) => {
    cevap.writeHead(200, { 'Content-Type': 'application/json' });
    cevap.write('{"ad":');
  });
  try {
    assert.deepEqual(await hataTuru(() => new SenvarIstemcisi({ adresler: [ret.adres] }).durum()), ['kokenReddedildi', 403]);
    const once = Date.now();
    assert.deepEqual(await hataTuru(() => new SenvarIstemcisi({ adresler: [susan.adres], zamanAsimiMs: 300 }).durum()), ['zamanAsimi', 0]);
    assert.ok(Date.now() - once < 5000);
    assert.deepEqual(await hataTuru(() => new SenvarIstemcisi({ adresler: [yarim.adres], zamanAsimiMs: 300 }).durum()), ['zamanAsimi', 0]);
    // A refusal outranks a silent address tried before it.
    assert.deepEqual(await hataTuru(() => new SenvarIstemcisi({ adresler: [susan.adres, ret.adres], zamanAsimiMs: 300 }).durum()),
      ['kokenReddedildi', 403]);
  } finally {
    await ret.kapat();
    await susan.kapat();
    await yarim.kapat();
  }
});
