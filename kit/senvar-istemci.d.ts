/** The program's address when nothing else is known: "http://127.0.0.1:7777". */
export const VARSAYILAN_ADRES: string;
/** The program's name in its "/surum" answer: "Senvar Dosya Sunucusu". */
export const PROGRAM_ADI: string;
/** The localStorage key of the address that answered last. */
export const DEPO_ANAHTARI: string;

/** Why a request failed. */
export type HataTuru =
  | 'programYok' // nothing answered (permission granted or unknown)
  | 'izinYok' // the browser's local network permission is denied
  | 'izinBekleniyor' // the permission has not been asked yet: call again from a click
  | 'baskaProgram' // something answered, but not this program's "/surum"
  | 'kokenReddedildi' // the program refuses the page's origin (or the address's host)
  | 'everythingKapali' // 502: Everything is not running or its HTTP server is off
  | 'gecersiz' // 400
  | 'izinsiz' // another 403 (or Everything's 401)
  | 'bulunamadi' // 404
  | 'sunucuHatasi' // 500, or an answer cut short or unreadable
  | 'zamanAsimi'; // no answer within zamanAsimiMs

export const HATA_TURLERI: readonly HataTuru[];
export const METINLER: Readonly<Record<HataTuru, string>>;

export class SenvarHatasi extends Error {
  constructor(tur: HataTuru, durum: number, mesaj: string);
  readonly name: 'SenvarHatasi';
  tur: HataTuru;
  /** The HTTP status, 0 when none came. */
  durum: number;
  /** The program's own text, or the kit's Turkish text: fit to show as it is. */
  mesaj: string;
}

export type IzinDurumu = 'granted' | 'prompt' | 'denied' | 'bilinmiyor';

export interface Baglanti {
  /** The address whose "/surum" answered, such as "http://127.0.0.1:7777". */
  adres: string;
  /** The program's version, such as "1.0.0". */
  surum: string;
}

export type Sutun = 'yol' | 'boyut' | 'degistirilme' | 'olusturulma';

export interface AramaSecenekleri {
  /** The columns of each result beside its name; ['yol', 'boyut'] when not given. */
  sutunlar?: Sutun[];
  /** At most this many results (Everything's "c"). */
  adet?: number;
  /** Skip this many results first ("o"). */
  atla?: number;
  /** Everything's sort name, such as "name" or "date_modified" ("sort"). */
  sirala?: string;
  artan?: boolean;
  buyukKucukHarf?: boolean;
  tamKelime?: boolean;
  duzenliIfade?: boolean;
  /** Match the whole path, not the name alone ("p"). */
  yolda?: boolean;
  /** Match diacritics ("m"). */
  aksan?: boolean;
}

export interface AramaSonucu {
  type: 'file' | 'folder';
  name: string;
  path?: string;
  size?: string;
  date_modified?: string;
  date_created?: string;
}

export interface AramaCevabi {
  totalResults: number;
  results: AramaSonucu[];
}

export interface Program {
  name: string;
  size: number;
}

export interface SilmeSonucu {
  ok: boolean;
  /** Why it was not deleted: "izinli değil", or the system's text. */
  hata?: string;
}

export interface IstemciSecenekleri {
  /** Addresses to try in order; [VARSAYILAN_ADRES] when not given. */
  adresler?: string[];
  /** The limit of each request in milliseconds; 10000 when not given. */
  zamanAsimiMs?: number;
}

export class SenvarIstemcisi {
  constructor(secenekler?: IstemciSecenekleri);
  /** The local network permission from the Permissions API. */
  izinDurumu(): Promise<IzinDurumu>;
  /** Finds the program; remembers the address that answered and tries it first next time. */
  durum(): Promise<Baglanti>;
  /** A search through Everything (always with j=1). */
  ara(sorgu: string, secenekler?: AramaSecenekleri): Promise<AramaCevabi>;
  /** The text of a ".nc", ".gcode" or ".txt" file by its full Windows path. */
  dosya(yol: string): Promise<string>;
  /** The removable drives with a medium, such as ["E:"]; [] when there is none. */
  suruculer(): Promise<string[]>;
  /** The ".nc" programs in the drive's root folder, in byte order of their names. */
  programlar(surucu: string): Promise<Program[]>;
  /** Writes a program into the drive's root folder; gives the name written (numbered when taken). */
  yaz(surucu: string, ad: string, icerik: string | Blob | ArrayBuffer | ArrayBufferView,
      secenekler?: { uzerineYaz?: boolean }): Promise<string>;
  /** Deletes programs from the drive's root folder; gives each name's result. */
  sil(surucu: string, adlar: string[]): Promise<Record<string, SilmeSonucu>>;
}

export function durumTuru(durum: number): HataTuru;
export function cevapHatasi(durum: number, icerikTuru: string | null, govde: string): SenvarHatasi;
export function surumCevabiMi(govde: unknown): boolean;
export function adresSirasi(adresler: string[], hatirlanan?: string | null): string[];
export function aramaSorgusu(sorgu: string, secenekler?: AramaSecenekleri): string;
export function geriDonusMu(host: string): boolean;
