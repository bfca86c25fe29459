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
  'gecersiz', 'izinsiz', 'bulunamadi', 'sunucuHatasi', 'zamanAsimi',
]);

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
export function durumTuru(durum) {
  if (durum === 400) return 'gecersiz';
  if (durum === 401 || durum === 403) return 'izinsiz';
  if (durum === 404) return 'bulunamadi';
  if (durum === 502) return 'everythingKapali';
  return 'sunucuHatasi';
}

/** The failure of a reply that is not 2xx: the program's own text when the body is one of its plain
 * text error replies, otherwise (Everything's own pages, relayed under the JSON type) the kit's. */
export function cevapHatasi(durum, icerikTuru, govde) {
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
export function surumCevabiMi(govde) {
  return govde !== null && typeof govde === 'object' && govde.ad === PROGRAM_ADI &&
    typeof govde.surum === 'string' && Number.isInteger(govde.api);
}

/** The addresses in the order to try: the remembered one first when it is in the list, then the
 * rest in their order, each once, without a trailing "/". */
export function adresSirasi(adresler, hatirlanan) {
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

/** The query of a search: `search`, always `j=1`, the columns asked for and the options set. Fails
 * with a TypeError on an option or column it does not know. */
export function aramaSorgusu(sorgu, secenekler = {}) {
  const p = new URLSearchParams({ search: String(sorgu), j: '1' });
  for (const sutun of secenekler.sutunlar ?? ['yol', 'boyut']) {
    if (!(sutun in SUTUNLAR)) throw new TypeError(`bilinmeyen sütun: ${sutun}`);
    p.set(SUTUNLAR[sutun], '1');
  }
  for (const [ad, deger] of Object.entries(secenekler)) {
    if (ad === 'sutunlar' || deger === undefined) continue;
    if (!(ad in ARAMA_SECENEKLERI)) throw new TypeError(`bilinmeyen seçenek: ${ad}`);
    p.set(ARAMA_SECENEKLERI[ad], typeof deger === 'boolean' ? (deger ? '1' : '0') : String(deger));
  }
  return p.toString();
}

/** True when the host name `host` is this machine's loopback: a page there needs no local network permission. */
export function geriDonusMu(host) {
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

/** The client of one web application page. */
export class SenvarIstemcisi {
  /** `adresler`: the program's addresses to try in order; `zamanAsimiMs`: the limit of each request. */
  constructor({ adresler = [VARSAYILAN_ADRES], zamanAsimiMs = 10000 } = {}) {
    if (!Array.isArray(adresler) || adresler.length === 0) throw new TypeError('adresler boş olamaz');
    this.adresler = adresler.map(String);
    this.zamanAsimiMs = zamanAsimiMs;
    this.adres = null;
    this.hafiza = null;
  }

  /** The local network permission: "granted", "prompt", "denied", or "bilinmiyor" where the
   * browser has none. */
  async izinDurumu() {
    const izinler = globalThis.navigator?.permissions;
    if (!izinler) return 'bilinmiyor';
    for (const name of ['loopback-network', 'local-network-access']) {
      try {
        return (await izinler.query({ name })).state;
      } catch {
        // A name this browser does not know.
      }
    }
    return 'bilinmiyor';
  }

  /** Finds the program: {adres, surum} of the first address whose "/surum" is this program's.
   * Throws SenvarHatasi when none is. */
  async durum() {
    const izinGerekli = !geriDonusMu(globalThis.location?.hostname ?? 'localhost');
    if (izinGerekli) {
      const izin = await this.izinDurumu();
      if (izin === 'denied') throw new SenvarHatasi('izinYok', 0, METINLER.izinYok);
      // Asked outside a click the browser would not show its question, or show it unasked for.
      const etkin = globalThis.navigator?.userActivation?.isActive;
      if (izin === 'prompt' && etkin === false) throw new SenvarHatasi('izinBekleniyor', 0, METINLER.izinBekleniyor);
    }
    const depo = depoAl();
    let hatirlanan = this.hafiza;
    try {
      hatirlanan = depo?.getItem(DEPO_ANAHTARI) ?? hatirlanan;
    } catch {
      // Storage refused: the address is kept in memory only.
    }
    const sira = adresSirasi(this.adresler, hatirlanan);
    const sonuclar = [];
    for (const adres of sira) {
      const s = await this.surumYokla(adres);
      if (s.surum !== undefined) {
        this.adres = adres;
        this.hafiza = adres;
        try {
          depo?.setItem(DEPO_ANAHTARI, adres);
        } catch {
          // As above.
        }
        return { adres, surum: s.surum };
      }
      sonuclar.push(s);
    }
    this.adres = null;
    for (const tur of ['kokenReddedildi', 'baskaProgram', 'zamanAsimi']) {
      const s = sonuclar.find((x) => x.hata?.tur === tur);
      if (s) throw s.hata;
    }
    // Nothing answered in a way a page may read.
    if (izinGerekli) {
      const izin = await this.izinDurumu();
      if (izin === 'denied') throw new SenvarHatasi('izinYok', 0, METINLER.izinYok);
      if (izin === 'prompt') throw new SenvarHatasi('izinBekleniyor', 0, METINLER.izinBekleniyor);
    }
    for (const adres of sira) {
      if (await this.birSeyYanitliyorMu(adres)) throw new SenvarHatasi('baskaProgram', 0, METINLER.baskaProgram);
    }
    throw new SenvarHatasi('programYok', 0, METINLER.programYok);
  }

  // One address's "/surum": {surum} for this program, {hata} with the failure otherwise, {} when
  // nothing readable came.
  async surumYokla(adres) {
    let cevap;
    try {
      // The body within the time limit too; one cut short counts as no answer.
      cevap = await this.gonder(adres + '/surum', {}, async (c) => ({ status: c.status, ok: c.ok, metin: await c.text() }));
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
    if (cevap.ok && surumCevabiMi(govde)) return { surum: govde.surum };
    return { hata: new SenvarHatasi('baskaProgram', cevap.status, METINLER.baskaProgram) };
  }

  // Whether anything at all answers on the address: a request whose answer the page may not read,
  // but which fails only when nothing answered.
  async birSeyYanitliyorMu(adres) {
    try {
      await this.gonder(adres + '/surum', { mode: 'no-cors' });
      return true;
    } catch {
      return false;
    }
  }

  // fetch with the time limit and the loopback annotation, and no header the program's gate does
  // not allow (none at all: every request here is one the browser sends without a preflight).
  // `oku`, when given, reads the answer within the same limit.
  async gonder(url, secenekler, oku) {
    const durdurucu = new AbortController();
    const saat = setTimeout(() => durdurucu.abort(), this.zamanAsimiMs);
    try {
      const cevap = await fetch(url, { ...secenekler, ...adresAlani(), signal: durdurucu.signal });
      return oku ? await oku(cevap) : cevap;
    } catch (e) {
      if (durdurucu.signal.aborted) {
        throw new SenvarHatasi('zamanAsimi', 0, `${METINLER.zamanAsimi} (${this.zamanAsimiMs} ms)`);
      }
      throw e;
    } finally {
      clearTimeout(saat);
    }
  }

  // A request to the program: its answer when 2xx, read by `oku` within the time limit, or a
  // SenvarHatasi. When nothing answers, the program is looked for again, and a GET is sent once
  // more when it has moved.
  async istek(yol, secenekler, oku) {
    const adres = this.adres ?? (await this.durum()).adres;
    try {
      return await this.istekGonder(adres, yol, secenekler, oku);
    } catch (e) {
      if (e instanceof SenvarHatasi) throw e;
      const yeni = (await this.durum()).adres;
      if (yeni !== adres && (secenekler.method ?? 'GET') === 'GET') {
        try {
          return await this.istekGonder(yeni, yol, secenekler, oku);
        } catch (e2) {
          if (e2 instanceof SenvarHatasi) throw e2;
        }
      }
      throw new SenvarHatasi('sunucuHatasi', 0, 'Senvar Dosya Sunucusu\'nun cevabı yarıda kesildi.');
    }
  }

  istekGonder(adres, yol, secenekler, oku) {
    return this.gonder(adres + yol, secenekler, async (cevap) => {
      if (!cevap.ok) throw cevapHatasi(cevap.status, cevap.headers.get('Content-Type'), await cevap.text());
      return oku(cevap);
    });
  }

  async json(yol, secenekler = {}) {
    return this.istek(yol, secenekler, async (cevap) => {
      try {
        return await cevap.json();
      } catch (e) {
        if (e instanceof SyntaxError) {
          throw new SenvarHatasi('sunucuHatasi', cevap.status, 'Senvar Dosya Sunucusu\'nun cevabı okunamadı.');
        }
        throw e;
      }
    });
  }

  /** A search through Everything: its parsed answer {totalResults, results}. */
  async ara(sorgu, secenekler = {}) {
    const q = aramaSorgusu(sorgu, secenekler);
    return this.istek('/?' + q, {}, async (cevap) => {
      const metin = await cevap.text();
      try {
        return JSON.parse(metin);
      } catch {
        // A 200 that is not JSON comes from a server at Everything's address that is not Everything.
        throw new SenvarHatasi('everythingKapali', cevap.status, 'Everything\'in adresinde Everything değil, başka ' +
          'bir program yanıt veriyor.');
      }
    });
  }

  /** The text of a program file by its full Windows path. */
  async dosya(yol) {
    return this.istek('/dosya?' + new URLSearchParams({ yol }), {}, (cevap) => cevap.text());
  }

  /** The removable drives with a medium: ["E:", ...], [] when there is none. */
  async suruculer() {
    return (await this.json('/usb')) ?? [];
  }

  /** The ".nc" programs in the root folder of `surucu`: [{name, size}], in byte order of the names. */
  async programlar(surucu) {
    return this.json('/usb/nc?' + new URLSearchParams({ surucu }));
  }

  /** Writes `icerik` (a text, Blob or buffer) into the root folder of `surucu`; gives the name written. */
  async yaz(surucu, ad, icerik, { uzerineYaz = false } = {}) {
    const p = new URLSearchParams({ surucu, ad });
    if (uzerineYaz) p.set('uzerineYaz', '1');
    return (await this.json('/usb/yaz?' + p, { method: 'POST', body: icerik })).dosya;
  }

  /** Deletes the named programs from the root folder of `surucu`; gives {ad: {ok, hata}} for each. */
  async sil(surucu, adlar) {
    const sonuclar = await this.json('/usb/sil', {
      method: 'POST', body: JSON.stringify({ surucu, dosyalar: adlar }),
    });
    return Object.fromEntries(sonuclar.map((s) => [s.name, s.hata === undefined ? { ok: s.ok } : { ok: s.ok, hata: s.hata }]));
  }
}
