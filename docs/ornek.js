// Senvar Dosya Sunucusu from the web application, through the kit: connect, search, fetch a program
// file, write it onto a USB stick. An ES module for a page served from the allowed origin over https.
import { SenvarIstemcisi, SenvarHatasi } from './senvar-istemci.js';

// Every address the program may be found at: the default, and the ports users move it to.
const senvar = new SenvarIstemcisi({
  adresler: ['http://127.0.0.1:7777', 'http://127.0.0.1:7778'],
  zamanAsimiMs: 15000,
});

// The connection's state in words for the user; `izinBekleniyor` asks for a click (the caller
// shows a "Bağlan" button and calls this again from it).
export async function baglan() {
  try {
    const { adres, surum } = await senvar.baglan();
    return { bagli: true, metin: `Senvar Dosya Sunucusu ${surum} (${adres})` };
  } catch (e) {
    if (!(e instanceof SenvarHatasi)) throw e;
    return { bagli: false, tur: e.tur, metin: e.mesaj };
  }
}

// Copies the first program a search finds onto the first USB stick, and says what happened in
// words the user can act on.
export async function ilkProgramiUsbyeKopyala(sorgu) {
  try {
    const { results } = await senvar.ara(sorgu, { sutunlar: ['yol', 'boyut'], adet: 50 });
    const bulunan = results.find((f) => /\.(nc|gcode|txt)$/i.test(f.name));
    if (!bulunan) return 'Program bulunamadı.';
    const icerik = await senvar.dosya(bulunan.path + '\\' + bulunan.name);
    const suruculer = await senvar.suruculer();
    if (suruculer.length === 0) return 'USB bellek takılı değil.';
    const ad = await senvar.yaz(suruculer[0], bulunan.name, icerik);
    return `${ad} adıyla ${suruculer[0]} sürücüsüne yazıldı.`;
  } catch (e) {
    if (!(e instanceof SenvarHatasi)) throw e;
    // The program's own texts and the kit's are shown as they are.
    return e.mesaj;
  }
}
