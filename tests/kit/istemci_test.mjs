// The browser kit through its public module, against stand-ins on loopback, in Node's own runner:
//   node --test tests/kit/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import * as kit from '../../kit/senvar-istemci.js';

const { DEPO_ANAHTARI, HATA_TURLERI, METINLER, SenvarHatasi, SenvarIstemcisi, VARSAYILAN_ZAMAN_ASIMI_MS } = kit;

const KOK = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PROJE_SURUMU = /project\([^)]*\bVERSION\s+([0-9.]+)/.exec(fs.readFileSync(path.join(KOK, 'CMakeLists.txt'), 'utf8'))[1];

test('paket programın sürümünü taşır, yalnızca modülü ve bildirimlerini; iç yardımcılar dışarı açılmaz', () => {
  const paket = JSON.parse(fs.readFileSync(path.join(KOK, 'kit/package.json'), 'utf8'));
  assert.equal(paket.version, PROJE_SURUMU);
  assert.equal(paket.type, 'module');
  assert.equal(paket.private, true);
  assert.equal(paket.types, './senvar-istemci.d.ts');
  assert.deepEqual(paket.exports, { '.': { types: './senvar-istemci.d.ts', default: './senvar-istemci.js' } });
  assert.equal(paket.dependencies, undefined);
  for (const dosya of paket.files) assert.ok(fs.existsSync(path.join(KOK, 'kit', dosya)), dosya);
  assert.deepEqual(Object.keys(kit).sort(), ['DEPO_ANAHTARI', 'HATA_TURLERI', 'METINLER', 'PROGRAM_ADI', 'SenvarHatasi',
    'SenvarIstemcisi', 'VARSAYILAN_ADRES', 'VARSAYILAN_ZAMAN_ASIMI_MS']);
  const bildirim = fs.readFileSync(path.join(KOK, 'kit/senvar-istemci.d.ts'), 'utf8');
  const bildirilen = [...bildirim.matchAll(/^export (?:const|class|function) (\w+)/gm)].map((m) => m[1]).sort();
  assert.deepEqual(bildirilen, Object.keys(kit).sort());
  for (const tur of HATA_TURLERI) {
    assert.match(bildirim, new RegExp(`'${tur}'`), tur);
    assert.equal(typeof METINLER[tur], 'string', tur);
  }
  // The client's methods a page calls are declared, and none other is visible on it.
  const yontemler = Object.getOwnPropertyNames(SenvarIstemcisi.prototype).filter((a) => a !== 'constructor').sort();
  assert.deepEqual(yontemler, ['ara', 'baglan', 'dosya', 'izinDurumu', 'programlar', 'sil', 'surucuBilgileri', 'suruculer', 'yaz']);
  for (const y of yontemler) assert.match(bildirim, new RegExp(`^  ${y}\\(`, 'm'), y);
});

// A stand-in on a free loopback port: `isle(istek, cevap, govde)` answers once the body is in.
async function sunucu(isle) {
  const s = http.createServer((istek, cevap) => {
    const parcalar = [];
    istek.on('data', (p) => parcalar.push(p));
    istek.on('end', () => isle(istek, cevap, Buffer.concat(parcalar).toString()));
  });
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  return {
    adres: `http://127.0.0.1:${s.address().port}`,
    kapat: () => new Promise((r) => { s.close(r); s.closeAllConnections(); }),
  };
}

const surumMetni = (api = 2) => JSON.stringify({ ad: 'Senvar Dosya Sunucusu', surum: PROJE_SURUMU, api });

function duz(cevap, durum, metin) {
  cevap.writeHead(durum, { 'Content-Type': 'text/plain; charset=utf-8' });
  cevap.end(metin);
}

function json(cevap, deger) {
  cevap.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
  cevap.end(JSON.stringify(deger) + '\n');
}

// Headers a request may carry: those the program's gate allows, and those fetch sets itself (a
// page cannot set them, and the browser asks no preflight for them).
const IZINLI_BASLIKLAR = new Set(['content-type', 'accept', 'authorization', 'x-auth', 'host', 'connection',
  'content-length', 'user-agent', 'accept-language', 'accept-encoding', 'sec-fetch-mode']);

// This program's stand-in: "/surum" with `api`, the drive routes as the program answers them, and
// whatever `ozel(yol, istek, cevap, govde)` answers first (true when it did).
function program({ api = 2, istekler = [], basliklar = new Set(), ozel = () => false } = {}) {
  return sunucu((istek, cevap, govde) => {
    istekler.push(`${istek.method} ${istek.url}`);
    for (const ad of Object.keys(istek.headers)) basliklar.add(ad);
    const url = new URL(istek.url, 'http://x');
    if (ozel(url, istek, cevap, govde)) return;
    if (url.pathname === '/surum') {
      json(cevap, JSON.parse(surumMetni(api)));
    } else if (url.pathname === '/usb/sil') {
      const { dosyalar } = JSON.parse(govde);
      const silinen = new Set();
      json(cevap, dosyalar.map((name) => {
        if (!name.endsWith('.nc')) return { name, ok: false, hata: 'izinli değil' };
        if (silinen.has(name)) return { name, ok: false, hata: `remove E:\\${name}: The system cannot find the file specified.` };
        silinen.add(name);
        return { name, ok: true };
      }));
    } else {
      duz(cevap, 403, 'geçersiz sürücü\n');
    }
  });
}

async function hata(f) {
  try {
    await f();
  } catch (e) {
    assert.ok(e instanceof SenvarHatasi, String(e?.stack ?? e));
    return [e.tur, e.durum];
  }
  assert.fail('hata beklenirdi');
}

test('istemci: taşınan programı adres listesinde bulur ve hatırlar; silmede her ad sırasıyla', async () => {
  const depo = new Map();
  globalThis.localStorage = { getItem: (k) => depo.get(k) ?? null, setItem: (k, v) => depo.set(k, String(v)) };
  const kapali = await sunucu(() => {});
  const kapaliAdres = kapali.adres;
  await kapali.kapat();
  const istekler = [];
  const basliklar = new Set();
  const p = await program({ istekler, basliklar });
  const baska = await sunucu((istek, cevap) => { cevap.writeHead(200, { 'Content-Type': 'text/html' }); cevap.end('<html>'); });
  try {
    const istemci = new SenvarIstemcisi({ adresler: [kapaliAdres + '/', baska.adres, p.adres, kapaliAdres], zamanAsimiMs: 2000 });
    assert.deepEqual(await istemci.baglan(), { adres: p.adres, surum: PROJE_SURUMU, api: 2 });
    assert.equal(istemci.adres, p.adres);
    assert.equal(depo.get(DEPO_ANAHTARI), p.adres);
    // The next client tries the remembered address first (also written with a trailing "/").
    istekler.length = 0;
    const sonraki = new SenvarIstemcisi({ adresler: [kapaliAdres, baska.adres, p.adres + '/'] });
    assert.deepEqual(await sonraki.baglan(), { adres: p.adres, surum: PROJE_SURUMU, api: 2 });
    assert.deepEqual(istekler, ['GET /surum']);
    assert.deepEqual(await sonraki.sil('E:', ['A.nc', 'a.txt', 'A.nc']), [
      { ad: 'A.nc', ok: true }, { ad: 'a.txt', ok: false, hata: 'izinli değil' },
      { ad: 'A.nc', ok: false, hata: 'remove E:\\A.nc: The system cannot find the file specified.' },
    ]);
    assert.deepEqual(await sonraki.sil('E:', []), []);
    assert.deepEqual(await hata(() => sonraki.programlar('C:')), ['izinsiz', 403]);
    assert.deepEqual(await hata(() => sonraki.yaz('C:', 'parca', 'G0', { uzerineYaz: true })), ['izinsiz', 403]);
    assert.ok(istekler.some((i) => /^POST \/usb\/yaz\?surucu=C%3A&ad=parca&uzerineYaz=1&istek=[\w-]{8,64}$/.test(i)), istekler.join(' '));
    assert.deepEqual([...basliklar].filter((ad) => !IZINLI_BASLIKLAR.has(ad)), []);
    // Only another program answers: that is what is said.
    assert.deepEqual(await hata(() => new SenvarIstemcisi({ adresler: [kapaliAdres, baska.adres] }).baglan()), ['baskaProgram', 200]);
    assert.deepEqual(await hata(() => new SenvarIstemcisi({ adresler: [kapaliAdres] }).baglan()), ['programYok', 0]);
  } finally {
    delete globalThis.localStorage;
    await p.kapat();
    await baska.kapat();
  }
});

test('cevap hataları: programın düz metni, Everything\'in sayfalarına kitin metni', async () => {
  const d = 'text/plain; charset=utf-8', j = 'application/json; charset=utf-8';
  const satirlar = [
    [400, d, 'search parametresi gerekli\n', 'gecersiz', 'search parametresi gerekli'],
    [403, d, 'izinli klasör dışında\n', 'izinsiz', 'izinli klasör dışında'],
    [404, d, 'dosya açılamadı\n', 'bulunamadi', 'dosya açılamadı'],
    [409, d, 'istek anahtarı başka bir yazmada kullanıldı\n', 'gecersiz', 'istek anahtarı başka bir yazmada kullanıldı'],
    [500, d, 'dosya yazılamadı\n', 'sunucuHatasi', 'dosya yazılamadı'],
    [502, d, 'Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?\n', 'everythingKapali',
      'Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?'],
    [507, d, 'sürücüde yeterli boş yer yok\n', 'yerYok', 'sürücüde yeterli boş yer yok'],
    // Everything's own pages come under the JSON type: never shown as they are.
    [404, j, '<html><body>404 Not Found</body></html>', 'bulunamadi', `${METINLER.bulunamadi} (HTTP 404)`],
    [401, j, '<html>401 Unauthorized</html>', 'izinsiz',
      'Everything kullanıcı adı ve parola istiyor; Everything\'in HTTP Server ayarlarında bunları kaldırın.'],
    [503, null, '', 'sunucuHatasi', `${METINLER.sunucuHatasi} (HTTP 503)`],
    [405, d, '', 'sunucuHatasi', `${METINLER.sunucuHatasi} (HTTP 405)`],
  ];
  const p = await program({
    ozel: (url, istek, cevap) => {
      if (url.pathname !== '/dosya') return false;
      const [durum, tur, govde] = satirlar[Number(url.searchParams.get('yol'))];
      cevap.writeHead(durum, tur ? { 'Content-Type': tur } : {});
      cevap.end(govde);
      return true;
    },
  });
  try {
    const istemci = new SenvarIstemcisi({ adresler: [p.adres] });
    for (const [i, [durum, , , tur, mesaj]] of satirlar.entries()) {
      await assert.rejects(istemci.dosya(String(i)), (e) => {
        assert.ok(e instanceof SenvarHatasi && e instanceof Error);
        assert.deepEqual([e.tur, e.durum, e.mesaj, e.message, e.name], [tur, durum, mesaj, mesaj, 'SenvarHatasi']);
        return true;
      });
    }
  } finally {
    await p.kapat();
  }
});

test('arama sorgusu: her zaman j=1, istenen sütunlar ve seçenekler', async () => {
  const istekler = [];
  const p = await program({
    istekler,
    ozel: (url, istek, cevap) => url.pathname === '/' && (json(cevap, { totalResults: 0, results: [] }), true),
  });
  const satirlar = [
    ['parca', undefined, 'search=parca&j=1&path_column=1&size_column=1'],
    ['a b&c=1', { sutunlar: [] }, 'search=a+b%26c%3D1&j=1'],
    ['x', { sutunlar: ['degistirilme', 'olusturulma'], adet: 20, atla: 40 },
      'search=x&j=1&date_modified_column=1&date_created_column=1&c=20&o=40'],
    ['x', { sutunlar: ['yol'], sirala: 'date_modified', artan: false, buyukKucukHarf: true, yolda: true },
      'search=x&j=1&path_column=1&sort=date_modified&ascending=0&i=1&p=1'],
    ['x', { sutunlar: [], tamKelime: true, duzenliIfade: false, aksan: true, adet: undefined, zamanAsimiMs: 5000 },
      'search=x&j=1&w=1&r=0&m=1'],
  ];
  try {
    const istemci = new SenvarIstemcisi({ adresler: [p.adres] });
    await istemci.baglan();
    for (const [sorgu, secenekler, beklenen] of satirlar) {
      istekler.length = 0;
      assert.deepEqual(await istemci.ara(sorgu, secenekler), { totalResults: 0, results: [] });
      assert.deepEqual(istekler, ['GET /?' + beklenen]);
    }
  } finally {
    await p.kapat();
  }
});

test('geçersiz bağımsız değişkenler hiçbir şey gönderilmeden "gecersiz"', async () => {
  const istekler = [];
  const p = await program({ istekler });
  try {
    const satirlar = [
      (i) => i.ara(undefined), (i) => i.ara(''), (i) => i.ara(5), (i) => i.ara('x', { json: 0 }),
      (i) => i.ara('x', { sutunlar: ['ad'] }), (i) => i.ara('x', { sutunlar: 'yol' }), (i) => i.ara('x', { toString: 1 }),
      (i) => i.ara('x', { sutunlar: ['constructor'] }), (i) => i.ara('x', null), (i) => i.ara('x', { zamanAsimiMs: -1 }),
      (i) => i.dosya(undefined), (i) => i.dosya(''), (i) => i.dosya('C:\\a.nc', { bilinmeyen: 1 }),
      (i) => i.programlar(undefined), (i) => i.programlar('E'), (i) => i.programlar('E:\\'), (i) => i.programlar('EE:'),
      (i) => i.programlar('1:'), (i) => i.yaz('E', 'a', 'G0'), (i) => i.yaz('E:', undefined, 'G0'), (i) => i.yaz('E:', '', 'G0'),
      (i) => i.yaz('E:', 'a', undefined), (i) => i.yaz('E:', 'a', 'G0', { uzerine: true }), (i) => i.sil('Ç:', ['a.nc']),
      (i) => i.sil('E:', 'a.nc'), (i) => i.sil('E:', [1]), (i) => i.suruculer({ signal: 'x' }), (i) => i.baglan({ adet: 1 }),
    ];
    for (const cagri of satirlar) {
      assert.deepEqual(await hata(() => cagri(new SenvarIstemcisi({ adresler: [p.adres] }))), ['gecersiz', 0], String(cagri));
    }
    assert.deepEqual(istekler, []);
    assert.throws(() => new SenvarIstemcisi({ adresler: [] }), (e) => e instanceof SenvarHatasi && e.tur === 'gecersiz');
    assert.throws(() => new SenvarIstemcisi({ zamanAsimiMs: 0 }), (e) => e instanceof SenvarHatasi && e.tur === 'gecersiz');
  } finally {
    await p.kapat();
  }
});

test('zaman sınırları: varsayılan programınkinden uzun, her çağrının kendi sınırı ve iptali', async () => {
  assert.equal(VARSAYILAN_ZAMAN_ASIMI_MS, 15000);
  assert.equal(new SenvarIstemcisi().zamanAsimiMs, 15000);
  const istekler = [];
  // "/?search=bekle" never answers.
  const p = await program({ istekler, ozel: (url) => url.searchParams.get('search') === 'bekle' });
  try {
    const istemci = new SenvarIstemcisi({ adresler: [p.adres], zamanAsimiMs: 60000 });
    await istemci.baglan();
    const z = await assert.rejects(istemci.ara('bekle', { zamanAsimiMs: 200 }), (e) => {
      assert.deepEqual([e.tur, e.durum, e.mesaj], ['zamanAsimi', 0, `${METINLER.zamanAsimi} (200 ms)`]);
      return true;
    });
    assert.equal(z, undefined);
    // A search as one types: the next aborts the one before.
    const once = new AbortController();
    const ilk = istemci.ara('bekle', { signal: once.signal });
    await new Promise((r) => setTimeout(r, 50));
    once.abort();
    assert.deepEqual(await hata(() => ilk), ['iptal', 0]);
    // Aborted already: nothing is sent.
    istekler.length = 0;
    assert.deepEqual(await hata(() => istemci.suruculer({ signal: AbortSignal.abort() })), ['iptal', 0]);
    assert.deepEqual(await hata(() => new SenvarIstemcisi({ adresler: [p.adres] }).baglan({ signal: AbortSignal.abort() })),
      ['iptal', 0]);
    assert.deepEqual(istekler, []);
  } finally {
    await p.kapat();
  }
});

test('yükleme: süre dolunca ya da bağlantı kopunca aynı anahtarla bir kez yeniden gönderilir', async () => {
  for (const [ne, ilkine] of [['sessiz', () => {}], ['kopuk', (istek) => istek.socket.destroy()]]) {
    const anahtarlar = [];
    const p = await program({
      ozel: (url, istek, cevap, govde) => {
        if (url.pathname !== '/usb/yaz') return false;
        anahtarlar.push([url.searchParams.get('istek'), govde]);
        if (anahtarlar.length === 1) ilkine(istek);
        else json(cevap, { dosya: 'parca.NC' });
        return true;
      },
    });
    try {
      const istemci = new SenvarIstemcisi({ adresler: [p.adres], zamanAsimiMs: 300 });
      assert.equal(await istemci.yaz('E:', 'parca', 'G0 X1'), 'parca.NC', ne);
      assert.equal(anahtarlar.length, 2, ne);
      assert.match(anahtarlar[0][0], /^[A-Za-z0-9_-]{8,64}$/);
      assert.deepEqual(anahtarlar[1], anahtarlar[0], ne);
      // Each call has a key of its own.
      await istemci.yaz('E:', 'parca', 'G0 X2');
      assert.notEqual(anahtarlar[2][0], anahtarlar[0][0]);
    } finally {
      await p.kapat();
    }
  }
  // Twice silent: the second time limit is reported. A program that knows no key is sent it once.
  for (const [api, adet] of [[2, 2], [1, 1]]) {
    let yazma = 0;
    const p = await program({ api, ozel: (url) => url.pathname === '/usb/yaz' && ++yazma > 0 });
    try {
      const istemci = new SenvarIstemcisi({ adresler: [p.adres], zamanAsimiMs: 300 });
      assert.deepEqual(await hata(() => istemci.yaz('E:', 'parca', 'G0')), ['zamanAsimi', 0]);
      assert.equal(yazma, adet, `api ${api}`);
    } finally {
      await p.kapat();
    }
  }
});

test('eski program: yeni uçlar gönderilmeden "eskiSurum"', async () => {
  const istekler = [];
  const p = await program({ api: 1, istekler });
  try {
    const istemci = new SenvarIstemcisi({ adresler: [p.adres] });
    await assert.rejects(istemci.surucuBilgileri(), (e) => {
      assert.deepEqual([e.tur, e.durum], ['eskiSurum', 0]);
      assert.equal(e.mesaj, `${METINLER.eskiSurum} (sürüm ${PROJE_SURUMU})`);
      return true;
    });
    assert.deepEqual(istekler, ['GET /surum']);
  } finally {
    await p.kapat();
  }
});

test('izin: yalnızca geri dönüş adresi olmayan sayfalarda sorulur', async () => {
  const p = await program();
  const izinler = [];
  const eski = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', {
    configurable: true,
    value: { permissions: { query: async ({ name }) => { izinler.push(name); return { state: 'denied' }; } } },
  });
  try {
    const satirlar = [
      ['localhost', true], ['LOCALHOST', true], ['uygulama.localhost', true], ['127.0.0.1', true], ['127.1.2.3', true],
      ['[::1]', true], ['senvar.com.tr', false], ['192.168.1.5', false], ['127.0.0.1.example', false],
      ['localhost.example', false], ['10.0.0.1', false],
    ];
    for (const [hostname, geriDonus] of satirlar) {
      globalThis.location = { hostname };
      const istemci = new SenvarIstemcisi({ adresler: [p.adres] });
      if (geriDonus) assert.equal((await istemci.baglan()).adres, p.adres, hostname);
      else assert.deepEqual(await hata(() => istemci.baglan()), ['izinYok', 0], hostname);
    }
    izinler.length = 0;
    assert.equal(await new SenvarIstemcisi().izinDurumu(), 'reddedildi');
    assert.deepEqual(izinler, ['loopback-network']);
  } finally {
    delete globalThis.location;
    if (eski) Object.defineProperty(globalThis, 'navigator', eski);
    else delete globalThis.navigator;
    await p.kapat();
  }
});

test('istemci: reddedilen köken, susan sunucu', async () => {
  const ret = await sunucu((istek, cevap) => duz(cevap, 403, 'yetkisiz\n'));
  const susan = await sunucu(() => {});
  // Its header, then nothing: the limit covers the body too.
  const yarim = await sunucu((istek, cevap) => {
    cevap.writeHead(200, { 'Content-Type': 'application/json' });
    cevap.write('{"ad":');
  });
  try {
    assert.deepEqual(await hata(() => new SenvarIstemcisi({ adresler: [ret.adres] }).baglan()), ['kokenReddedildi', 403]);
    const once = Date.now();
    assert.deepEqual(await hata(() => new SenvarIstemcisi({ adresler: [susan.adres], zamanAsimiMs: 300 }).baglan()), ['zamanAsimi', 0]);
    assert.ok(Date.now() - once < 5000);
    assert.deepEqual(await hata(() => new SenvarIstemcisi({ adresler: [yarim.adres] }).baglan({ zamanAsimiMs: 300 })), ['zamanAsimi', 0]);
    // A refusal outranks a silent address tried before it.
    assert.deepEqual(await hata(() => new SenvarIstemcisi({ adresler: [susan.adres, ret.adres], zamanAsimiMs: 300 }).baglan()),
      ['kokenReddedildi', 403]);
  } finally {
    await ret.kapat();
    await susan.kapat();
    await yarim.kapat();
  }
});
