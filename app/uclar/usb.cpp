#include "uclar/usb.hpp"

#include "temel/onaltilik.hpp"

#include "http/is_havuzu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "uclar/nesil.hpp"
#include "temel/json_oku.hpp"
#include "temel/json_yaz.hpp"
#include "platform/surucu.hpp"
#include "temel/winyol.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/errc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace {

using namespace boost::asio::experimental::awaitable_operators;

constexpr unsigned cikarilabilirTur = 2;  // DRIVE_REMOVABLE
constexpr std::size_t silmeGovdesiSiniri = 1024 * 1024;
constexpr std::size_t yazmaParcasi = 1024 * 1024;
// Numbered names tried for a taken upload name before the upload is refused: a drive that
// answered every name as taken would otherwise hold the request, and a pool thread, for ever.
constexpr std::uint64_t numaraliAdSiniri = 10'000;

bool ncMi(std::string_view ad) {
  std::string_view u = uzanti(ad);
  return u.size() == 3 && u[0] == '.' && (u[1] == 'n' || u[1] == 'N') && (u[2] == 'c' || u[2] == 'C');
}

std::string surucuYolu(std::string const& surucu, std::string_view ad) { return yolBirlestir(surucu, ad); }

constexpr std::string_view geciciOnEki = ".senvar-yukleme-";
constexpr std::string_view geciciUzantisi = ".tmp";

// The upload goes to a hidden name first, so that a broken upload never cuts the program it
// replaces and never shows up in the ".nc" listing.
std::string geciciAd(unsigned deneme) {
  static std::atomic<unsigned> sayac{0};
  std::array<unsigned char, 8> r{};
  if (platform::guvenliRastgele(r)) r.fill(0);
  std::string ad(geciciOnEki);
  onaltilikEkle(ad, r);
  ad += "-" + std::to_string(sayac.fetch_add(1) + deneme) + std::string(geciciUzantisi);
  return ad;
}

bool geciciAdMi(std::string_view ad) { return ad.starts_with(geciciOnEki) && ad.ends_with(geciciUzantisi); }

// The drive's name as every path of this route spells it, so that the temporary files an upload
// owns are recognised whatever case a request wrote the letter in.
std::string buyukHarfli(std::string surucu) {
  if (!surucu.empty() && surucu[0] >= 'a' && surucu[0] <= 'z') surucu[0] = static_cast<char>(surucu[0] - 'a' + 'A');
  return surucu;
}

// Removes the temporary files of uploads that a killed process, a pulled stick or a power cut
// left behind in the root folder: those that no upload under way owns.
void artiklariSil(std::string const& surucu, std::vector<platform::KlasorGirdisi> const& girdiler,
                  GeciciDosyalar const& geciciler) {
  for (auto const& g : girdiler) {
    if (g.KlasorMu || !geciciAdMi(g.Ad)) continue;
    std::string const yol = surucuYolu(surucu, g.Ad);
    if (!geciciler.sahipliMi(yol)) platform::sil(yol);
  }
}

// A temporary file of an upload under way; it stops being one when the upload ends in any way.
class GeciciSahipligi {
 public:
  GeciciSahipligi(GeciciDosyalar& geciciler, std::string yol) : geciciler_(&geciciler), yol_(std::move(yol)) {
    geciciler_->ekle(yol_);
  }
  GeciciSahipligi(GeciciSahipligi&& o) noexcept : geciciler_(std::exchange(o.geciciler_, nullptr)), yol_(std::move(o.yol_)) {}
  GeciciSahipligi& operator=(GeciciSahipligi&&) = delete;
  ~GeciciSahipligi() {
    if (geciciler_) geciciler_->cikar(yol_);
  }
  std::string const& yol() const { return yol_; }

 private:
  GeciciDosyalar* geciciler_;
  std::string yol_;
};

struct Olusturulan {
  platform::result<platform::YazmaDosyasi> Dosya;
  std::optional<GeciciSahipligi> Sahiplik;
  std::string const& yol() const { return Sahiplik->yol(); }
};

Olusturulan geciciOlustur(std::string const& surucu, GeciciDosyalar& geciciler) {
  for (unsigned deneme = 0;; ++deneme) {
    // Owned before it exists, so that a listing never takes it for a leftover.
    GeciciSahipligi sahiplik(geciciler, surucuYolu(surucu, geciciAd(deneme)));
    auto d = platform::yeniDosyaOlustur(sahiplik.yol(), true);
    if (d || !platform::varMi(d.error()) || deneme >= 16) return {std::move(d), std::move(sahiplik)};
  }
}

// Moves the finished upload to `hedef`, or, when it must not replace anything, to the first free
// numbered name; a name that another upload or program takes meanwhile is skipped.
platform::result<std::string> yerineKoy(std::string const& gecici, std::string const& surucu, std::string const& ad,
                                        bool uzerineYaz) {
  std::string const hedef = surucuYolu(surucu, ad);
  if (uzerineYaz) {
    if (auto hata = platform::dosyaTasi(gecici, hedef, true)) return hata;
    return hedef;
  }
  std::string_view const taban = std::string_view(ad).substr(0, ad.size() - uzanti(ad).size());
  for (std::uint64_t n = 0; n <= numaraliAdSiniri; ++n) {
    std::string aday = n == 0 ? hedef : surucuYolu(surucu, std::string(taban) + "_" + std::to_string(n) + ".NC");
    if (platform::dosyaDurumu(aday)) continue;
    auto hata = platform::dosyaTasi(gecici, aday, false);
    if (!hata) return aday;
    if (!platform::varMi(hata)) return hata;
  }
  return boost::system::errc::make_error_code(boost::system::errc::file_exists);
}

std::string sistemMesaji(boost::system::error_code hata) {
  std::string metin = platform::hataMetni(hata);
  if (metin.empty()) metin = "winapi error #" + std::to_string(hata.value());
  return metin;
}

}  // namespace

// The pool jobs below take the coroutine's locals by reference (they outlive the await): GCC 12
// destroys a co_await operand's by-value captures twice.

Beklenen<void> suruculeriListele(Nesil& nesil, Istek&, Yanit& yanit) {
  auto liste = co_await havuzda(nesil.Havuz, [] { return cikarilabilirSurucular(); });
  std::optional<std::vector<std::string>> deger;
  if (!liste.empty()) deger = std::move(liste);
  co_await jsonYaz(yanit, jsonMetni(deger));
}

Beklenen<void> surucuBilgileriniListele(Nesil& nesil, Istek&, Yanit& yanit) {
  auto bilgiler = co_await havuzda(nesil.Havuz, [] { return surucuBilgileri(); });
  co_await jsonYaz(yanit, jsonMetni(bilgiler));
}

Beklenen<void> programlariListele(Nesil& nesil, Istek& istek, Yanit& yanit) {
  std::string const surucu = ilkDeger(istek.sorgu(), "surucu");
  struct Sonuc {
    bool Gecerli = false;
    std::optional<std::string> Json;
  };
  GeciciDosyalar const& geciciler = nesil.Yuklemeler->Geciciler;
  auto s = co_await havuzda(nesil.Havuz, [&surucu, &geciciler] {
    Sonuc s;
    s.Gecerli = usbSurucuGecerli(surucu);
    if (!s.Gecerli) return s;
    auto girdiler = platform::klasorListele(surucu + "\\");
    if (!girdiler) return s;
    artiklariSil(buyukHarfli(surucu), *girdiler, geciciler);
    std::sort(girdiler->begin(), girdiler->end(), [](auto const& a, auto const& b) { return a.Ad < b.Ad; });
    std::string json;
    JsonYazici y(json);
    y.diziBasla();
    for (auto const& g : *girdiler) {
      if (g.KlasorMu || !ncMi(g.Ad)) continue;
      y.nesneBasla();
      y.anahtar("name");
      y.metin(g.Ad);
      y.anahtar("size");
      y.tamsayi(static_cast<std::int64_t>(g.Boyut));
      y.nesneBitir();
    }
    y.diziBitir();
    s.Json = std::move(json);
    return s;
  });
  if (!s.Gecerli) {
    co_await duzHataYaz(yanit, 403, "geçersiz sürücü");
  } else if (!s.Json) {
    co_await duzHataYaz(yanit, 500, "sürücü okunamadı");
  } else {
    co_await jsonYaz(yanit, std::move(*s.Json));
  }
}

namespace {

// How the copy of the body ended.
enum class Kopya { tamam, kesildi, yazilamadi, yerYok };

// Copies the body into the open temporary file with two buffers: while the pool writes one to the
// file, the next fills from the connection.
Beklenen<Kopya> kopyala(IsHavuzu& havuz, Istek& istek, platform::YazmaDosyasi& dosya) {
  std::array<std::unique_ptr<char[]>, 2> tamponlar{std::make_unique_for_overwrite<char[]>(yazmaParcasi),
                                                   std::make_unique_for_overwrite<char[]>(yazmaParcasi)};
  auto const yazmaSonucu = [](platform::error_code hata) {
    if (!hata) return Kopya::tamam;
    return platform::yerYokMu(hata) ? Kopya::yerYok : Kopya::yazilamadi;
  };
  Dolum dolum = co_await istek.doldur(std::span<char>(tamponlar[0].get(), yazmaParcasi));
  for (;;) {
    if (dolum.Kesildi) co_return Kopya::kesildi;
    if (dolum.Okunan == 0) co_return istek.govdeBittiMi() ? Kopya::tamam : Kopya::kesildi;
    std::string_view parca(tamponlar[0].get(), dolum.Okunan);
    // The pool's job gives a kind, not a bare error_code: use_awaitable would take that as the
    // operation's own failure.
    auto yazma = havuzda(havuz, [&dosya, parca, &yazmaSonucu] { return yazmaSonucu(dosya.yaz(parca)); });
    if (istek.govdeBittiMi()) co_return co_await std::move(yazma);
    auto okuma = istek.doldur(std::span<char>(tamponlar[1].get(), yazmaParcasi));
    auto [yazildi, sonraki] = co_await (std::move(yazma) && std::move(okuma));
    if (yazildi != Kopya::tamam) co_return yazildi;
    dolum = sonraki;
    std::swap(tamponlar[0], tamponlar[1]);
  }
}

// How an upload ended: an error reply, or the JSON body of its answer.
struct Bitis {
  unsigned Durum = 200;
  std::string Metin;
};

Bitis hataBitisi(unsigned durum, std::string metin) { return {durum, std::move(metin)}; }

constexpr std::string_view yerYokMetni = "sürücüde yeterli boş yer yok";

// Closes the temporary file and, when the copy was whole, moves it to its name; otherwise removes
// it.
Beklenen<Bitis> bitir(IsHavuzu& havuz, Olusturulan& olusan, std::string const& surucu, std::string const& ad,
                      bool uzerineYaz, Kopya kopya) {
  co_return co_await havuzda(havuz, [&olusan, &surucu, &ad, uzerineYaz, kopya] {
    auto const kapama = olusan.Dosya->kapat();
    bool const yerYok = kopya == Kopya::yerYok || (kopya == Kopya::tamam && platform::yerYokMu(kapama));
    if (kopya != Kopya::tamam || kapama) {
      platform::sil(olusan.yol());
      return yerYok ? hataBitisi(507, std::string(yerYokMetni)) : hataBitisi(500, "yazma hatası");
    }
    auto const hedef = yerineKoy(olusan.yol(), surucu, ad, uzerineYaz);
    if (!hedef) {
      platform::sil(olusan.yol());
      return hataBitisi(500, "dosya yazılamadı");
    }
    Bitis b;
    JsonYazici y(b.Metin);
    y.nesneBasla();
    y.anahtar("dosya");
    y.metin(tabanAdi(*hedef));
    y.nesneBitir();
    return b;
  });
}

// An upload's key while its first write is under way: forgotten when that write does not answer
// 200, however it ends, so that a repeat writes anew.
class IstekSahipligi {
 public:
  IstekSahipligi(IstekHafizasi& hafiza, std::string anahtar) : hafiza_(&hafiza), anahtar_(std::move(anahtar)) {}
  IstekSahipligi(IstekSahipligi const&) = delete;
  IstekSahipligi& operator=(IstekSahipligi const&) = delete;
  ~IstekSahipligi() {
    if (hafiza_) hafiza_->unut(anahtar_);
  }
  void bitti(std::string cevap) {
    hafiza_->bitti(anahtar_, std::move(cevap), IstekHafizasi::Saat::now());
    hafiza_ = nullptr;
  }

 private:
  IstekHafizasi* hafiza_;
  std::string anahtar_;
};

// How often a repeat looks whether the first write of its key has ended.
constexpr std::chrono::milliseconds istekBeklemeAraligi{50};

using AgZamanlayicisi = asio::basic_waitable_timer<std::chrono::steady_clock,
                                                   asio::wait_traits<std::chrono::steady_clock>, AgYurutucu>;

// Reads the body to its end and throws it away: the repeat of an upload is answered from memory,
// and a client still sending a large body would otherwise meet a closed connection and lose the
// answer. False when the body broke off.
Beklenen<bool> govdeyiAt(Istek& istek) {
  constexpr std::size_t parca = 64 * 1024;
  auto tampon = std::make_unique_for_overwrite<char[]>(parca);
  for (;;) {
    Dolum const d = co_await istek.doldur(std::span<char>(tampon.get(), parca));
    if (d.Kesildi) co_return false;
    if (d.Okunan == 0) co_return istek.govdeBittiMi();
  }
}

// What the pool finds before the body is read.
enum class Hazirlik { tamam, yerYok, olusturulamadi };

}  // namespace

Beklenen<void> programYaz(Nesil& nesil, Istek& istek, Yanit& yanit) {
  SorguDegerleri const& sorgu = istek.sorgu();
  std::string const surucu = ilkDeger(sorgu, "surucu");
  if (!co_await havuzda(nesil.Havuz, [&surucu] { return usbSurucuGecerli(surucu); })) {
    co_await duzHataYaz(yanit, 403, "geçersiz sürücü");
    co_return;
  }
  std::string const istenenAd = ilkDeger(sorgu, "ad");
  std::string ad = tabanAdi(istenenAd);
  if (ad == "." || ad == "\\" || denetimKarakteriVarMi(istenenAd)) {
    co_await duzHataYaz(yanit, 400, "geçersiz dosya adı");
    co_return;
  }
  if (!ncMi(ad)) ad += ".NC";
  bool const uzerineYaz = ilkDeger(sorgu, "uzerineYaz") == "1";
  std::string const harfli = buyukHarfli(surucu);

  std::optional<IstekSahipligi> istekSahipligi;
  if (sorgu.contains("istek")) {
    std::string const anahtar = ilkDeger(sorgu, "istek");
    if (!istekAnahtariMi(anahtar)) {
      co_await duzHataYaz(yanit, 400, "geçersiz istek anahtarı");
      co_return;
    }
    IstekHafizasi& hafiza = nesil.Yuklemeler->Istekler;
    for (;;) {
      std::string cevap;
      IstekDurumu const durum = hafiza.basla(anahtar, harfli, istenenAd, IstekHafizasi::Saat::now(), cevap);
      if (durum == IstekDurumu::yaz) break;
      if (durum == IstekDurumu::baskaYazma) {
        co_await duzHataYaz(yanit, 409, "istek anahtarı başka bir yazmada kullanıldı");
        co_return;
      }
      if (durum == IstekDurumu::cevapla) {
        // A body that broke off leaves nobody to read the answer; it is written all the same.
        co_await govdeyiAt(istek);
        co_await jsonYaz(yanit, std::move(cevap));
        co_return;
      }
      // The first write ends by its own limits (a body that stalls ends within a minute).
      AgZamanlayicisi saat(co_await asio::this_coro::executor, istekBeklemeAraligi);
      co_await saat.async_wait(hatayla);
    }
    istekSahipligi.emplace(hafiza, anahtar);
  }

  // The body streams to the drive through two buffers, which take their room from the server's
  // body budget for as long as the copy runs.
  auto const pay = istek.govdePayi(2 * yazmaParcasi);
  if (!pay) {
    co_await duzHataYaz(yanit, 503, "sunucu meşgul");
    co_return;
  }

  GeciciDosyalar& geciciler = nesil.Yuklemeler->Geciciler;
  std::optional<std::uint64_t> const uzunluk = istek.kalanGovde();
  std::optional<Olusturulan> olusan;
  Hazirlik const hazirlik = co_await havuzda(nesil.Havuz, [&harfli, &geciciler, &uzunluk, &olusan] {
    if (auto girdiler = platform::klasorListele(harfli + "\\")) artiklariSil(harfli, *girdiler, geciciler);
    // A program the drive cannot hold is refused before anything is written. A drive that cannot
    // tell its space is left to the write to find out.
    if (uzunluk) {
      auto const alan = platform::surucuAlani(harfli + "\\");
      if (alan && *uzunluk > alan->Bos) return Hazirlik::yerYok;
    }
    olusan.emplace(geciciOlustur(harfli, geciciler));
    return olusan->Dosya ? Hazirlik::tamam : Hazirlik::olusturulamadi;
  });
  if (hazirlik == Hazirlik::yerYok) {
    co_await duzHataYaz(yanit, 507, yerYokMetni);
    co_return;
  }
  if (hazirlik == Hazirlik::olusturulamadi) {
    co_await duzHataYaz(yanit, 500, "dosya yazılamadı");
    co_return;
  }
  Kopya const kopya = co_await kopyala(nesil.Havuz, istek, *olusan->Dosya);
  Bitis bitis = co_await bitir(nesil.Havuz, *olusan, harfli, ad, uzerineYaz, kopya);
  if (bitis.Durum != 200) {
    co_await duzHataYaz(yanit, bitis.Durum, bitis.Metin);
    co_return;
  }
  if (istekSahipligi) istekSahipligi->bitti(bitis.Metin);
  co_await jsonYaz(yanit, std::move(bitis.Metin));
}

Beklenen<void> programlariSil(Nesil& nesil, Istek& istek, Yanit& yanit) {
  // A value that has not ended within the bound is refused; what follows a value is never read.
  auto const govde = co_await istek.sinirliOku(silmeGovdesiSiniri);
  if (govde.ButceYok) {
    co_await duzHataYaz(yanit, 503, "sunucu meşgul");
    co_return;
  }
  if (govde.Kesildi) {
    co_await duzHataYaz(yanit, 400, "geçersiz istek");
    co_return;
  }

  silmeIstegi cozulen;
  if (silmeIstegiCoz(govde.Metin, cozulen)) {
    co_await duzHataYaz(yanit, 400, "geçersiz istek");
    co_return;
  }
  std::string const& surucu = cozulen.Surucu;
  std::optional<std::vector<std::string>> const& dosyalar = cozulen.Dosyalar;

  auto sonuclar = co_await havuzda(nesil.Havuz, [&surucu, &dosyalar] {
    std::optional<std::vector<sonuc>> cikti;
    if (!usbSurucuGecerli(surucu)) return cikti;
    cikti.emplace();
    if (!dosyalar) return cikti;
    for (auto const& ad : *dosyalar) {
      if (tabanAdi(ad) != ad || !ncMi(ad) || denetimKarakteriVarMi(ad)) {
        cikti->push_back({ad, false, "izinli değil"});
        continue;
      }
      std::string const yol = surucuYolu(surucu, ad);
      if (auto hata = platform::sil(yol)) {
        cikti->push_back({ad, false, "remove " + yol + ": " + sistemMesaji(hata)});
      } else {
        cikti->push_back({ad, true, {}});
      }
    }
    return cikti;
  });
  if (!sonuclar) {
    co_await duzHataYaz(yanit, 403, "geçersiz sürücü");
    co_return;
  }
  co_await jsonYaz(yanit, jsonMetni(*sonuclar));
}

boost::system::error_code silmeIstegiCoz(std::string_view govde, silmeIstegi& istek) {
  JsonAlani const alanlar[] = {
      {"surucu", [&](boost::json::value const& d) { return jsonMetinOku(d, istek.Surucu); }},
      {"dosyalar", [&](boost::json::value const& d) { return jsonMetinListesiOku(d, istek.Dosyalar); }},
  };
  return jsonIlkDegeriniCoz(govde, alanlar);
}

bool SurucuDeseni::eslesirMi(std::string_view metin) const {
  if (metin.size() != 2 || metin[1] != ':') return false;
  char const c = metin[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool cikarilabilirMi(std::string const& surucu) { return platform::surucuTuru(surucu + "\\") == cikarilabilirTur; }

std::vector<std::string> cikarilabilirSurucular() {
  // The type first: a network drive is never asked for its status here.
  std::vector<std::string> liste;
  for (char harf = 'A'; harf <= 'Z'; ++harf) {
    std::string kok{harf, ':', '\\'};
    if (platform::surucuTuru(kok) != cikarilabilirTur || !platform::dosyaDurumu(kok)) continue;
    kok.pop_back();
    liste.push_back(std::move(kok));
  }
  return liste;
}

std::vector<SurucuBilgisi> surucuBilgileri() {
  std::vector<SurucuBilgisi> bilgiler;
  for (auto& surucu : cikarilabilirSurucular()) {
    std::string const kok = surucu + "\\";
    auto birim = platform::birimBilgisi(kok);
    if (!birim) continue;
    auto alan = platform::surucuAlani(kok);
    if (!alan) continue;
    bilgiler.push_back({std::move(surucu), std::move(birim->Etiket), birim->SeriNo, std::move(birim->DosyaSistemi),
                        alan->Bos, alan->Toplam});
  }
  return bilgiler;
}

bool usbSurucuGecerli(std::string const& surucu) { return surucuRegex.eslesirMi(surucu) && cikarilabilirMi(surucu); }

std::string jsonMetni(std::optional<std::vector<std::string>> const& suruculer) {
  std::string json;
  JsonYazici y(json);
  if (!suruculer) {
    y.bos();
    return json;
  }
  y.diziBasla();
  for (auto const& s : *suruculer) y.metin(s);
  y.diziBitir();
  return json;
}

std::string jsonMetni(std::vector<sonuc> const& sonuclar) {
  std::string json;
  JsonYazici y(json);
  y.diziBasla();
  for (auto const& s : sonuclar) {
    y.nesneBasla();
    y.anahtar("name");
    y.metin(s.Name);
    y.anahtar("ok");
    y.mantiksal(s.Ok);
    if (!s.Hata.empty()) {
      y.anahtar("hata");
      y.metin(s.Hata);
    }
    y.nesneBitir();
  }
  y.diziBitir();
  return json;
}

std::string jsonMetni(std::vector<SurucuBilgisi> const& bilgiler) {
  static constexpr char onaltilik[] = "0123456789ABCDEF";
  std::string json;
  JsonYazici y(json);
  y.diziBasla();
  for (auto const& b : bilgiler) {
    // As the system's "dir" and "vol" write it: the high word, a dash, the low word.
    std::string seri;
    for (int kaydirma = 28; kaydirma >= 0; kaydirma -= 4) {
      seri.push_back(onaltilik[(b.SeriNo >> kaydirma) & 15]);
      if (kaydirma == 16) seri.push_back('-');
    }
    y.nesneBasla();
    y.anahtar("surucu");
    y.metin(b.Surucu);
    y.anahtar("etiket");
    y.metin(b.Etiket);
    y.anahtar("seriNo");
    y.metin(seri);
    y.anahtar("dosyaSistemi");
    y.metin(b.DosyaSistemi);
    y.anahtar("bos");
    y.tamsayi(static_cast<std::int64_t>(b.Bos));
    y.anahtar("toplam");
    y.tamsayi(static_cast<std::int64_t>(b.Toplam));
    y.nesneBitir();
  }
  y.diziBitir();
  return json;
}

Beklenen<void> usbIslemi(Nesil&, Istek&, Yanit& yanit) { return duzHataYaz(yanit, 404, "bilinmeyen uç"); }
