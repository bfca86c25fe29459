/** The program's address when nothing else is known: "http://127.0.0.1:7777". */
export const VARSAYILAN_ADRES: string;
/** The program's name in its "/surum" answer: "Senvar Dosya Sunucusu". */
export const PROGRAM_ADI: string;
/** The localStorage key of the address that answered last. */
export const DEPO_ANAHTARI: string;
/** The time limit of a request when none is given: 15000 ms, longer than the program's own 10 s
 * limit to Everything, so that a hung Everything is reported as "everythingKapali". */
export const VARSAYILAN_ZAMAN_ASIMI_MS: number;

/** Why a request failed. */
export type HataTuru =
  | 'programYok' // nothing answered (permission granted or unknown)
  | 'izinYok' // the browser's local network permission is denied
  | 'izinBekleniyor' // the permission has not been asked yet: call again from a click
  | 'baskaProgram' // something answered, but not this program's "/surum"
  | 'kokenReddedildi' // the program refuses the page's origin (or the address's host)
  | 'everythingKapali' // 502: Everything is not running, its HTTP server is off, or it did not answer within 10 s
  | 'gecersiz' // 400 or 409, or an argument refused before anything was sent
  | 'izinsiz' // another 403 (or Everything's 401)
  | 'bulunamadi' // 404
  | 'sunucuHatasi' // 500, or an answer cut short or unreadable
  | 'zamanAsimi' // no answer within zamanAsimiMs
  | 'iptal' // the call's signal aborted it
  | 'yerYok' // 507: the drive has not enough free space for the program
  | 'eskiSurum'; // the program is older than the call needs: it must be updated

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

/** The browser's local network permission: granted, to be asked, denied, or no such permission. */
export type IzinDurumu = 'verildi' | 'sorulacak' | 'reddedildi' | 'bilinmiyor';

export interface Baglanti {
  /** The address whose "/surum" answered, such as "http://127.0.0.1:7777". */
  adres: string;
  /** The program's version, such as "1.0.0". */
  surum: string;
  /** What the program's routes can do; 2 for the routes this kit knows. */
  api: number;
}

/** What every call takes as its last argument. */
export interface CagriSecenekleri {
  /** This call's time limit in milliseconds; the client's when not given. */
  zamanAsimiMs?: number;
  /** Aborts the call: it then rejects with the kind "iptal". */
  signal?: AbortSignal;
}

export type Sutun = 'yol' | 'boyut' | 'degistirilme' | 'olusturulma';

export interface AramaSecenekleri extends CagriSecenekleri {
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

/** One result of a search, as Everything gives it. */
export interface AramaSonucu {
  type: 'file' | 'folder';
  name: string;
  /** The folder that holds it, such as "C:\\CNC". */
  path?: string;
  /** The size in bytes as decimal digits in a string, such as "1234" ("" for a folder). */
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

export interface SurucuBilgisi {
  /** "E:" */
  surucu: string;
  /** The volume label, "" when it has none. */
  etiket: string;
  /** The volume serial number, such as "1A2B-3C4D". */
  seriNo: string;
  /** Such as "FAT32", "exFAT", "NTFS". */
  dosyaSistemi: string;
  /** Free bytes. */
  bos: number;
  /** Size in bytes. */
  toplam: number;
}

export interface SilmeSonucu {
  /** The name as it was given. */
  ad: string;
  ok: boolean;
  /** Why it was not deleted: "izinli değil", or the system's text. */
  hata?: string;
}

export interface IstemciSecenekleri {
  /** Addresses to try in order; [VARSAYILAN_ADRES] when not given. */
  adresler?: string[];
  /** The limit of each request in milliseconds; VARSAYILAN_ZAMAN_ASIMI_MS (15000) when not given. */
  zamanAsimiMs?: number;
}

export class SenvarIstemcisi {
  constructor(secenekler?: IstemciSecenekleri);
  /** The address `baglan()` found, null before. */
  adres: string | null;
  /** The local network permission from the Permissions API. */
  izinDurumu(): Promise<IzinDurumu>;
  /** Finds the program; remembers the address that answered and tries it first next time. */
  baglan(secenekler?: CagriSecenekleri): Promise<Baglanti>;
  /** A search through Everything (always with j=1). */
  ara(sorgu: string, secenekler?: AramaSecenekleri): Promise<AramaCevabi>;
  /** The text of a ".nc", ".gcode" or ".txt" file by its full Windows path. */
  dosya(yol: string, secenekler?: CagriSecenekleri): Promise<string>;
  /** The removable drives with a medium, such as ["E:"]; [] when there is none. */
  suruculer(secenekler?: CagriSecenekleri): Promise<string[]>;
  /** The removable drives with a medium, with label, serial number, file system and space. */
  surucuBilgileri(secenekler?: CagriSecenekleri): Promise<SurucuBilgisi[]>;
  /** The ".nc" programs in the drive's root folder, in byte order of their names. */
  programlar(surucu: string, secenekler?: CagriSecenekleri): Promise<Program[]>;
  /** Writes a program into the drive's root folder; gives the name written (numbered when taken).
   * Sent once more under the same key when the time limit passes or the connection breaks. */
  yaz(surucu: string, ad: string, icerik: string | Blob | ArrayBuffer | ArrayBufferView,
      secenekler?: CagriSecenekleri & { uzerineYaz?: boolean }): Promise<string>;
  /** Deletes programs from the drive's root folder; gives each name's result, in order. */
  sil(surucu: string, adlar: string[], secenekler?: CagriSecenekleri): Promise<SilmeSonucu[]>;
}
