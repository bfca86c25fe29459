'use strict';
// Senvar Dosya Sunucusu from the web application: a search, a program file, a program written onto
// a USB stick. Plain browser JavaScript for a page served from the allowed origin over https.

// The program's listen address (the user can move it on the settings page).
const SENVAR = 'http://127.0.0.1:7777';

// A failure the user can act on: `durum` is the HTTP status (0 when nothing answered), `mesaj`
// the program's own text or ours.
class SenvarHatasi extends Error {
  constructor(durum, mesaj) {
    super(mesaj);
    this.durum = durum;
  }
}

// Sends the request; gives the answer when its status is 2xx, throws SenvarHatasi otherwise.
async function senvarIstegi(yol, secenekler = {}) {
  let cevap;
  try {
    cevap = await fetch(SENVAR + yol, secenekler);
  } catch (e) {
    // No answer at all: the program is not running, listens elsewhere, or the browser has not
    // been allowed to reach this PC's local addresses (Chrome asks once per site).
    throw new SenvarHatasi(0, 'Senvar Dosya Sunucusu\'na ulaşılamadı: program çalışıyor mu, ' +
        'tarayıcının yerel ağ erişimine izin verildi mi?');
  }
  if (!cevap.ok) {
    // The program's error replies are one line of plain text.
    throw new SenvarHatasi(cevap.status, (await cevap.text()).trim());
  }
  return cevap;
}

// Files whose name or path holds `sorgu`, through Everything: [{name, path, size}, ...].
async function ara(sorgu, adet = 50) {
  const parametreler = new URLSearchParams({
    search: sorgu, j: '1', path_column: '1', size_column: '1', c: String(adet),
  });
  const cevap = await senvarIstegi('/?' + parametreler);
  const sonuc = await cevap.json();
  return sonuc.results || [];
}

// The text of a program file by its full Windows path ("C:\\CNC\\parca.nc").
async function dosyaGetir(yol) {
  const cevap = await senvarIstegi('/dosya?' + new URLSearchParams({ yol }));
  return cevap.text();
}

// Writes `icerik` as a program onto the removable drive `surucu` ("E:"); gives the name written,
// which is numbered ("parca_1.NC") when the name is taken and `uzerineYaz` is not set.
async function usbyeYaz(surucu, ad, icerik, uzerineYaz = false) {
  const parametreler = new URLSearchParams({ surucu, ad });
  if (uzerineYaz) parametreler.set('uzerineYaz', '1');
  const cevap = await senvarIstegi('/usb/yaz?' + parametreler, { method: 'POST', body: icerik });
  return (await cevap.json()).dosya;
}

// The user's removable drives with a medium: ["E:", ...]; an empty list when there is none.
async function usbSuruculeri() {
  const cevap = await senvarIstegi('/usb');
  return (await cevap.json()) || [];
}

// An example of use: copy the first program a search finds onto the first USB stick, and say what
// happened in words the user can act on.
async function ilkProgramiUsbyeKopyala(sorgu) {
  try {
    const bulunan = (await ara(sorgu)).find((f) => /\.(nc|gcode|txt)$/i.test(f.name));
    if (!bulunan) return 'Program bulunamadı.';
    const icerik = await dosyaGetir(bulunan.path + '\\' + bulunan.name);
    const suruculer = await usbSuruculeri();
    if (suruculer.length === 0) return 'USB bellek takılı değil.';
    const ad = await usbyeYaz(suruculer[0], bulunan.name, icerik);
    return `${ad} adıyla ${suruculer[0]} sürücüsüne yazıldı.`;
  } catch (e) {
    if (!(e instanceof SenvarHatasi)) throw e;
    if (e.durum === 502) return 'Everything kapalı ya da HTTP sunucusu etkin değil: ' + e.message;
    if (e.durum === 403) return 'İzin verilmedi: ' + e.message;
    return e.message;
  }
}
