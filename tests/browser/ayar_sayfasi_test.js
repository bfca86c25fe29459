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
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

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

const KAYDEDILDI = 'Kaydedildi, sunucu yeni ayarlarla çalışıyor.';
const YONLENDIRILIYOR = 'Kaydedildi. Yeni adrese yönlendiriliyorsunuz…';

function rgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

const uyu = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `kosul` until it gives a true value; fails with `ne` after a generous while.
async function bekle(kosul, ne, sure = 20000) {
  const son = Date.now() + sure;
  for (;;) {
    const deger = await kosul();
    if (deger) return deger;
    if (Date.now() > son) throw new Error(`beklenen olmadı: ${ne}`);
    await uyu(50);
  }
}

function portBosMu(port) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.once('error', () => resolve(false));
    s.listen(port, '127.0.0.1', () => s.close(() => resolve(true)));
  });
}

function bosPort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function baglanirMi(port) {
  return new Promise((resolve) => {
    const soket = net.connect(port, '127.0.0.1');
    soket.once('connect', () => { soket.destroy(); resolve(true); });
    soket.once('error', () => resolve(false));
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
  soket.write(`GET /ayar HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`);
  await cevap;
  return async () => {
    await bekle(() => kapandi.then(() => true), 'sunucunun yeniden başlaması');
    await bekle(() => baglanirMi(port), `127.0.0.1:${port} yeniden dinliyor`);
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
});

after(async () => {
  if (d.tarayici) await d.tarayici.close();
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
      'Pencereyi Kapat', 'Kaydet ve Uygula']) {
      assert.ok(metin.includes(parca), parca);
    }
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
      };
    });
  }
  function temaRenkleri(r) {
    return {
      bg: rgb(r.bg), yazi: rgb(r.yazi), kart: rgb(r.kart), cizgi: rgb(r.cizgi), soluk: rgb(r.soluk),
      ipucu: rgb(r.soluk), mavi: rgb(r.mavi), maviKenar: rgb(r.mavi), beyaz: 'rgb(255, 255, 255)',
      dugme: rgb(r.kart), alanKenar: rgb(r.cizgi),
    };
  }

  await t.test('sistem koyu isteyince koyu renkler', async () => {
    await sayfa.emulateMedia({ colorScheme: 'dark' });
    assert.deepEqual(await renkler(), temaRenkleri(RENKLER.koyu));
    await sayfa.fill('#dinle', '127.0.0.1:80');
    const f = await kaydetVeBekle(sayfa, 'koyu temada doğrulama cevabı');
    assert.equal(f.mesajRengi, rgb(RENKLER.koyu.hata));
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
        sutunGenislik: sutun.width, sutunUst: sutun.top, ortada: Math.abs(sutun.left - (innerWidth - sutun.right)) < 1,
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
    assert.deepEqual(o.dugmeTipleri, ['button', 'button']);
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
