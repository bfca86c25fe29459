// Senvar Dosya Sunucusu from the web application: finds the program on this PC, tells every way a
// request can fail apart, and speaks its routes. One ES module, no dependencies.

/** The program's address when nothing else is known. */
export const VARSAYILAN_ADRES = 'http://127.0.0.1:7777';

/** The program's name in its "/surum" answer. */
export const PROGRAM_ADI = 'Senvar Dosya Sunucusu';

/** Where the address that answered last is kept. */
export const DEPO_ANAHTARI = 'senvar-istemci:adres';

/** Every `tur` of a `SenvarHatasi`. */
export const HATA_TURLERI = Object.freeze([
  'programYok', 'izinYok', 'izinBekleniyor', 'baskaProgram', 'kokenReddedildi', 'everythingKapali',
  'gecersiz', 'izinsiz', 'bulunamadi', 'sunucuHatasi', 'zamanAsimi', 'iptal', 'yerYok', 'eskiSurum',
]);

/** The time limit of a request when none is given: longer than every limit of the program itself
 * (its 10 s to the search server), so that the program's own answer about what it waited for
 * arrives before the kit gives up. */
export const VARSAYILAN_ZAMAN_ASIMI_MS = 15000;

/** The kit's own texts, by `tur`, for failures the program has no text of its own for. */
export const METINLER = Object.freeze({
  programYok: 'Senvar Dosya Sunucusu\'na ulaşılamadı. Program bu bilgisayarda kurulu ve çalışıyor mu?',
  izinYok: 'Tarayıcı bu sitenin bilgisayardaki programlara bağlanmasını engelliyor. Adres çubuğundaki ' +
    'site ayarlarından yerel ağ erişimine izin verin.',
  izinBekleniyor: 'Tarayıcı, bu sitenin bilgisayardaki programlara bağlanması için izninizi soracak. ' +
    'Bağlanmak için düğmeye tıklayın ve izin verin.',
  baskaProgram: 'Bu adreste Senvar Dosya Sunucusu değil, başka bir program yanıt veriyor.',
  kokenReddedildi: 'Senvar Dosya Sunucusu bu siteden gelen isteklere izin vermiyor. Programın ayarlarındaki ' +
    'izinli kökeni denetleyin.',
  everythingKapali: 'Everything\'e ulaşılamadı. Everything açık ve HTTP Server etkin mi?',
  gecersiz: 'İstek geçersiz.',
  izinsiz: 'Bu işleme izin verilmedi.',
  bulunamadi: 'İstenen bulunamadı.',
  sunucuHatasi: 'Senvar Dosya Sunucusu isteği yerine getiremedi.',
  zamanAsimi: 'Senvar Dosya Sunucusu zamanında yanıt vermedi.',
  iptal: 'İstek iptal edildi.',
  yerYok: 'USB bellekte bu program için yeterli boş yer yok.',
  eskiSurum: 'Bu bilgisayardaki Senvar Dosya Sunucusu bu işlemi bilmeyen eski bir sürüm. Programın yeni sürümünü ' +
    'kurun.',
});

/** A failure: `tur` says which (one of HATA_TURLERI), `durum` is the HTTP status (0 when none came),
 * `mesaj` a Turkish text the web application can show as it is. */
export class SenvarHatasi extends Error {
  constructor(tur, durum, mesaj) {
    super(mesaj);
    this.name = 'SenvarHatasi';
    this.tur = tur;
    this.durum = durum;
    this.mesaj = mesaj;
  }
}

/** The `tur` of a reply's status (other than 2xx), as the program answers. */
function durumTuru(durum) {
  if (durum === 400) return 'gecersiz';
  if (durum === 401 || durum === 403) return 'izinsiz';
  if (durum === 404) return 'bulunamadi';
  if (durum === 409) return 'gecersiz';
  if (durum === 502) return 'everythingKapali';
  if (durum === 507) return 'yerYok';
  return 'sunucuHatasi';
}

/** The failure of a reply that is not 2xx: the program's own text when the body is one of its plain
 * text error replies, otherwise (Everything's own pages, relayed under the JSON type) the kit's. */
function cevapHatasi(durum, icerikTuru, govde) {
  const tur = durumTuru(durum);
  const metin = String(govde ?? '').trim();
  const duz = /^text\/plain\b/i.test(icerikTuru ?? '');
  if (duz && metin !== '') return new SenvarHatasi(tur, durum, metin);
  if (tur === 'izinsiz' && durum === 401) {
    return new SenvarHatasi(tur, durum, 'Everything kullanıcı adı ve parola istiyor; Everything\'in HTTP Server ' +
      'ayarlarında bunları kaldırın.');
  }
  return new SenvarHatasi(tur, durum, `${METINLER[tur]} (HTTP ${durum})`);
}

/** True when `govde` (parsed JSON) is this program's "/surum" answer. */
function surumCevabiMi(govde) {
  return govde !== null && typeof govde === 'object' && govde.ad === PROGRAM_ADI &&
    typeof govde.surum === 'string' && Number.isInteger(govde.api);
}

/** The addresses in the order to try: the remembered one first when it is in the list, then the
 * rest in their order, each once, without a trailing "/". */
function adresSirasi(adresler, hatirlanan) {
  const liste = [];
  for (const a of adresler) {
    const temiz = String(a).replace(/\/+$/, '');
    if (!liste.includes(temiz)) liste.push(temiz);
  }
  const h = typeof hatirlanan === 'string' ? hatirlanan.replace(/\/+$/, '') : '';
  if (h !== '' && liste.includes(h)) return [h, ...liste.filter((a) => a !== h)];
  return liste;
}

// Everything's query keys for the kit's search options.
const ARAMA_SECENEKLERI = {
  adet: 'c', atla: 'o', sirala: 'sort', artan: 'ascending', buyukKucukHarf: 'i', tamKelime: 'w',
  duzenliIfade: 'r', yolda: 'p', aksan: 'm',
};
const SUTUNLAR = {
  yol: 'path_column', boyut: 'size_column', degistirilme: 'date_modified_column', olusturulma: 'date_created_column',
};

// What every call takes besides its own options.
const CAGRI_SECENEKLERI = ['zamanAsimiMs', 'signal'];

function gecersiz(mesaj) {
  return new SenvarHatasi('gecersiz', 0, mesaj);
}

/** The query of a search: `search`, always `j=1`, the columns asked for and the options set. Fails
 * with the kind "gecersiz" on an absent or empty search, or an option or column it does not know. */
function aramaSorgusu(sorgu, secenekler = {}) {
  if (typeof sorgu !== 'string' || sorgu === '') throw gecersiz('Aranacak metin boş olamaz.');
  if (secenekler === null || typeof secenekler !== 'object') throw gecersiz('Arama seçenekleri bir nesne olmalı.');
  const p = new URLSearchParams({ search: sorgu, j: '1' });
  const sutunlar = secenekler.sutunlar ?? ['yol', 'boyut'];
  if (!Array.isArray(sutunlar)) throw gecersiz('sutunlar bir dizi olmalı.');
  for (const sutun of sutunlar) {
    if (!Object.hasOwn(SUTUNLAR, sutun)) throw gecersiz(`Bilinmeyen sütun: ${sutun}`);
    p.set(SUTUNLAR[sutun], '1');
  }
  for (const [ad, deger] of Object.entries(secenekler)) {
    if (ad === 'sutunlar' || CAGRI_SECENEKLERI.includes(ad) || deger === undefined) continue;
    if (!Object.hasOwn(ARAMA_SECENEKLERI, ad)) throw gecersiz(`Bilinmeyen seçenek: ${ad}`);
    p.set(ARAMA_SECENEKLERI[ad], typeof deger === 'boolean' ? (deger ? '1' : '0') : String(deger));
  }
  return p.toString();
}

// A drive name as the program takes it: one letter and a colon.
function surucuDenetle(surucu) {
  if (typeof surucu !== 'string' || !/^[A-Za-z]:$/.test(surucu)) {
    throw gecersiz(`Sürücü adı bir harf ve iki noktadan oluşmalı (örneğin E:): ${String(surucu)}`);
  }
}

// The options of a call: its own ones (`kendi`) beside the time limit and the abort signal.
function cagriSecenekleri(secenekler, kendi = []) {
  if (secenekler === undefined) return {};
  if (secenekler === null || typeof secenekler !== 'object') throw gecersiz('Seçenekler bir nesne olmalı.');
  for (const ad of Object.keys(secenekler)) {
    if (!CAGRI_SECENEKLERI.includes(ad) && !kendi.includes(ad)) throw gecersiz(`Bilinmeyen seçenek: ${ad}`);
  }
  const { zamanAsimiMs, signal } = secenekler;
  if (zamanAsimiMs !== undefined && !(Number.isFinite(zamanAsimiMs) && zamanAsimiMs > 0)) {
    throw gecersiz('zamanAsimiMs pozitif bir sayı olmalı.');
  }
  if (signal !== undefined && !(typeof signal === 'object' && signal !== null && 'aborted' in signal)) {
    throw gecersiz('signal bir AbortSignal olmalı.');
  }
  return { zamanAsimiMs, signal };
}

/** True when the host name `host` is this machine's loopback: a page there needs no local network permission. */
function geriDonusMu(host) {
  const h = String(host).replace(/^\[|\]$/g, '').toLowerCase();
  return h === 'localhost' || h.endsWith('.localhost') || h === '::1' || /^127\.\d+\.\d+\.\d+$/.test(h);
}

// Whether this browser knows fetch's `targetAddressSpace`; a browser that knows it but not the
// value "loopback" would refuse the request, so it is asked once.
let adresAlaniVarMi;
function adresAlani() {
  if (adresAlaniVarMi === undefined) {
    try {
      adresAlaniVarMi = typeof Request === 'function' &&
        new Request('http://127.0.0.1/', { targetAddressSpace: 'loopback' }).targetAddressSpace === 'loopback';
    } catch {
      adresAlaniVarMi = false;
    }
  }
  return adresAlaniVarMi ? { targetAddressSpace: 'loopback' } : {};
}

function depoAl() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // A page whose storage is blocked.
    return null;
  }
}

// A fresh idempotency key for one upload: 8 to 64 characters of A-Z, a-z, 0-9, "-" and "_".
function istekAnahtari() {
  if (typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
  const baytlar = globalThis.crypto.getRandomValues(new Uint8Array(16));
  return Array.from(baytlar, (b) => b.toString(16).padStart(2, '0')).join('');
}

function kesikHata() {
  return new SenvarHatasi('sunucuHatasi', 0, 'Senvar Dosya Sunucusu\'nun cevabı yarıda kesildi.');
}

// What an upload may carry as its body.
function icerikMi(icerik) {
  return typeof icerik === 'string' || (typeof Blob === 'function' && icerik instanceof Blob) ||
    icerik instanceof ArrayBuffer || ArrayBuffer.isView(icerik);
}

/** The client of one web application page. */
export class SenvarIstemcisi {
  #hafiza = null;
  // The version and api of the program at `adres`.
  #program = null;

  /** `adresler`: the program's addresses to try in order; `zamanAsimiMs`: the limit of each request. */
  constructor({ adresler = [VARSAYILAN_ADRES], zamanAsimiMs = VARSAYILAN_ZAMAN_ASIMI_MS } = {}) {
    if (!Array.isArray(adresler) || adresler.length === 0) throw gecersiz('adresler boş olamaz.');
    if (!(Number.isFinite(zamanAsimiMs) && zamanAsimiMs > 0)) throw gecersiz('zamanAsimiMs pozitif bir sayı olmalı.');
    this.adresler = adresler.map(String);
    this.zamanAsimiMs = zamanAsimiMs;
    /** The address found by `baglan()`, null before. */
    this.adres = null;
  }

  /** The local network permission: "verildi", "sorulacak", "reddedildi", or "bilinmiyor" where the
   * browser has none. */
  async izinDurumu() {
    const izinler = globalThis.navigator?.permissions;
    if (!izinler) return 'bilinmiyor';
    const adlar = { granted: 'verildi', prompt: 'sorulacak', denied: 'reddedildi' };
    for (const name of ['loopback-network', 'local-network-access']) {
      try {
        return adlar[(await izinler.query({ name })).state] ?? 'bilinmiyor';
      } catch {
        // A name this browser does not know.
      }
    }
    return 'bilinmiyor';
  }

  /** Finds the program: {adres, surum, api} of the first address whose "/surum" is this program's.
   * Throws SenvarHatasi when none is. */
  async baglan(secenekler) {
    const cagri = cagriSecenekleri(secenekler);
    const izinGerekli = !geriDonusMu(globalThis.location?.hostname ?? 'localhost');
    if (izinGerekli) {
      const izin = await this.izinDurumu();
      if (izin === 'reddedildi') throw new SenvarHatasi('izinYok', 0, METINLER.izinYok);
      // Asked outside a click the browser would not show its question, or show it unasked for.
      const etkin = globalThis.navigator?.userActivation?.isActive;
      if (izin === 'sorulacak' && etkin === false) throw new SenvarHatasi('izinBekleniyor', 0, METINLER.izinBekleniyor);
    }
    const depo = depoAl();
    let hatirlanan = this.#hafiza;
    try {
      hatirlanan = depo?.getItem(DEPO_ANAHTARI) ?? hatirlanan;
    } catch {
      // Storage refused: the address is kept in memory only.
    }
    const sira = adresSirasi(this.adresler, hatirlanan);
    const sonuclar = [];
    for (const adres of sira) {
      const s = await this.#surumYokla(adres, cagri);
      if (s.program !== undefined) {
        this.adres = adres;
        this.#program = s.program;
        this.#hafiza = adres;
        try {
          depo?.setItem(DEPO_ANAHTARI, adres);
        } catch {
          // As above.
        }
        return { adres, surum: s.program.surum, api: s.program.api };
      }
      sonuclar.push(s);
    }
    this.adres = null;
    this.#program = null;
    for (const tur of ['iptal', 'kokenReddedildi', 'baskaProgram', 'zamanAsimi']) {
      const s = sonuclar.find((x) => x.hata?.tur === tur);
      if (s) throw s.hata;
    }
    // Nothing answered in a way a page may read.
    if (izinGerekli) {
      const izin = await this.izinDurumu();
      if (izin === 'reddedildi') throw new SenvarHatasi('izinYok', 0, METINLER.izinYok);
      if (izin === 'sorulacak') throw new SenvarHatasi('izinBekleniyor', 0, METINLER.izinBekleniyor);
    }
    for (const adres of sira) {
      if (await this.#birSeyYanitliyorMu(adres, cagri)) throw new SenvarHatasi('baskaProgram', 0, METINLER.baskaProgram);
    }
    throw new SenvarHatasi('programYok', 0, METINLER.programYok);
  }

  // One address's "/surum": {program} for this program, {hata} with the failure otherwise, {} when
  // nothing readable came.
  async #surumYokla(adres, cagri) {
    let cevap;
    try {
      // The body within the time limit too; one cut short counts as no answer.
      cevap = await this.#gonder(adres + '/surum', {}, async (c) => ({ status: c.status, ok: c.ok, metin: await c.text() }), cagri);
    } catch (e) {
      if (e instanceof SenvarHatasi) return { hata: e };
      return {};
    }
    const { metin } = cevap;
    // The gate's refusal, which this program lets the refused page read.
    if (cevap.status === 403 && metin.trim() === 'yetkisiz') {
      return { hata: new SenvarHatasi('kokenReddedildi', 403, METINLER.kokenReddedildi) };
    }
    let govde = null;
    try {
      govde = JSON.parse(metin);
    } catch {
      // Not JSON: not this program.
    }
    if (cevap.ok && surumCevabiMi(govde)) return { program: { surum: govde.surum, api: govde.api } };
    return { hata: new SenvarHatasi('baskaProgram', cevap.status, METINLER.baskaProgram) };
  }

  // Whether anything at all answers on the address: a request whose answer the page may not read,
  // but which fails only when nothing answered.
  async #birSeyYanitliyorMu(adres, cagri) {
    try {
      await this.#gonder(adres + '/surum', { mode: 'no-cors' }, undefined, cagri);
      return true;
    } catch (e) {
      if (e instanceof SenvarHatasi && e.tur === 'iptal') throw e;
      return false;
    }
  }

  // fetch with the time limit, the call's abort signal and the loopback annotation, and no header
  // the program's gate does not allow (none at all: every request here is one the browser sends
  // without a preflight). `oku`, when given, reads the answer within the same limit.
  async #gonder(url, secenekler, oku, { zamanAsimiMs, signal } = {}) {
    const sure = zamanAsimiMs ?? this.zamanAsimiMs;
    if (signal?.aborted) throw new SenvarHatasi('iptal', 0, METINLER.iptal);
    const durdurucu = new AbortController();
    let doldu = false;
    const saat = setTimeout(() => {
      doldu = true;
      durdurucu.abort();
    }, sure);
    const iptalEt = () => durdurucu.abort();
    signal?.addEventListener('abort', iptalEt, { once: true });
    try {
      const cevap = await fetch(url, { ...secenekler, ...adresAlani(), signal: durdurucu.signal });
      return oku ? await oku(cevap) : cevap;
    } catch (e) {
      if (signal?.aborted) throw new SenvarHatasi('iptal', 0, METINLER.iptal);
      if (doldu) throw new SenvarHatasi('zamanAsimi', 0, `${METINLER.zamanAsimi} (${sure} ms)`);
      throw e;
    } finally {
      clearTimeout(saat);
      signal?.removeEventListener('abort', iptalEt);
    }
  }

  // A request to the program: its answer when 2xx, read by `oku` within the time limit, or a
  // SenvarHatasi. A program older than `api` is refused before anything is sent. When nothing
  // answers, the program is looked for again, and a GET is sent once more when it has moved. With
  // `tekrarli` (a request the program recognises when it comes again) a time limit that passed or a
  // connection that broke sends it once more to the same address.
  async #istek(yol, secenekler, oku, cagri, { api = 1, tekrarli = false } = {}) {
    if (this.adres === null || this.#program === null) await this.baglan(cagri);
    const adres = this.adres;
    if (this.#program.api < api) {
      throw new SenvarHatasi('eskiSurum', 0, `${METINLER.eskiSurum} (sürüm ${this.#program.surum})`);
    }
    try {
      return await this.#istekGonder(adres, yol, secenekler, oku, cagri);
    } catch (e) {
      const kesildi = !(e instanceof SenvarHatasi);
      // Only a program that knows the key writes such a request once.
      if (tekrarli && this.#program.api >= 2 && (kesildi || e.tur === 'zamanAsimi')) {
        try {
          return await this.#istekGonder(adres, yol, secenekler, oku, cagri);
        } catch (e2) {
          if (e2 instanceof SenvarHatasi) throw e2;
          throw kesikHata();
        }
      }
      if (!kesildi) throw e;
      const yeni = (await this.baglan(cagri)).adres;
      if (yeni !== adres && (secenekler.method ?? 'GET') === 'GET') {
        try {
          return await this.#istekGonder(yeni, yol, secenekler, oku, cagri);
        } catch (e2) {
          if (e2 instanceof SenvarHatasi) throw e2;
        }
      }
      throw kesikHata();
    }
  }

  #istekGonder(adres, yol, secenekler, oku, cagri) {
    return this.#gonder(adres + yol, secenekler, async (cevap) => {
      if (!cevap.ok) throw cevapHatasi(cevap.status, cevap.headers.get('Content-Type'), await cevap.text());
      return oku(cevap);
    }, cagri);
  }

  async #json(yol, secenekler, cagri, kosullar) {
    return this.#istek(yol, secenekler, async (cevap) => {
      try {
        return await cevap.json();
      } catch (e) {
        if (e instanceof SyntaxError) {
          throw new SenvarHatasi('sunucuHatasi', cevap.status, 'Senvar Dosya Sunucusu\'nun cevabı okunamadı.');
        }
        throw e;
      }
    }, cagri, kosullar);
  }

  /** A search through Everything: its parsed answer {totalResults, results}. */
  async ara(sorgu, secenekler = {}) {
    const q = aramaSorgusu(sorgu, secenekler);
    const cagri = cagriSecenekleri({ zamanAsimiMs: secenekler.zamanAsimiMs, signal: secenekler.signal });
    return this.#istek('/?' + q, {}, async (cevap) => {
      const metin = await cevap.text();
      try {
        return JSON.parse(metin);
      } catch {
        // A 200 that is not JSON comes from a server at Everything's address that is not Everything.
        throw new SenvarHatasi('everythingKapali', cevap.status, 'Everything\'in adresinde Everything değil, başka ' +
          'bir program yanıt veriyor.');
      }
    }, cagri);
  }

  /** The text of a program file by its full Windows path. */
  async dosya(yol, secenekler) {
    if (typeof yol !== 'string' || yol === '') throw gecersiz('Dosyanın yolu verilmedi.');
    const cagri = cagriSecenekleri(secenekler);
    return this.#istek('/dosya?' + new URLSearchParams({ yol }), {}, (cevap) => cevap.text(), cagri);
  }

  /** The removable drives with a medium: ["E:", ...], [] when there is none. */
  async suruculer(secenekler) {
    return (await this.#json('/usb', {}, cagriSecenekleri(secenekler))) ?? [];
  }

  /** The removable drives with a medium, with their label, serial number, file system and space:
   * [{surucu, etiket, seriNo, dosyaSistemi, bos, toplam}], [] when there is none. */
  async surucuBilgileri(secenekler) {
    return this.#json('/usb/bilgi', {}, cagriSecenekleri(secenekler), { api: 2 });
  }

  /** The ".nc" programs in the root folder of `surucu`: [{name, size}], in byte order of the names. */
  async programlar(surucu, secenekler) {
    surucuDenetle(surucu);
    const cagri = cagriSecenekleri(secenekler);
    return this.#json('/usb/nc?' + new URLSearchParams({ surucu }), {}, cagri);
  }

  /** Writes `icerik` (a text, Blob or buffer) into the root folder of `surucu`; gives the name
   * written. A time limit that passes or a connection that breaks sends it once more under the same
   * key, which the program writes at most once. */
  async yaz(surucu, ad, icerik, secenekler = {}) {
    surucuDenetle(surucu);
    if (typeof ad !== 'string' || ad === '') throw gecersiz('Dosya adı boş olamaz.');
    if (!icerikMi(icerik)) throw gecersiz('İçerik bir metin, Blob ya da ArrayBuffer olmalı.');
    const cagri = cagriSecenekleri(secenekler, ['uzerineYaz']);
    const p = new URLSearchParams({ surucu, ad });
    if (secenekler.uzerineYaz) p.set('uzerineYaz', '1');
    p.set('istek', istekAnahtari());
    const cevap = await this.#json('/usb/yaz?' + p, { method: 'POST', body: icerik }, cagri, { tekrarli: true });
    return cevap.dosya;
  }

  /** Deletes the named programs from the root folder of `surucu`; gives [{ad, ok, hata?}], one per
   * name, in order. */
  async sil(surucu, adlar, secenekler) {
    surucuDenetle(surucu);
    if (!Array.isArray(adlar) || !adlar.every((a) => typeof a === 'string')) throw gecersiz('adlar bir metin dizisi olmalı.');
    const cagri = cagriSecenekleri(secenekler);
    const sonuclar = await this.#json('/usb/sil', { method: 'POST', body: JSON.stringify({ surucu, dosyalar: adlar }) }, cagri);
    return sonuclar.map((s) => (s.hata === undefined ? { ad: s.name, ok: s.ok } : { ad: s.name, ok: s.ok, hata: s.hata }));
  }
}
