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

// The upload goes to a hidden name first, so that a broken upload never cuts the program it
// replaces and never shows up in the ".nc" listing.
std::string geciciAd(unsigned deneme) {
  static std::atomic<unsigned> sayac{0};
  std::array<unsigned char, 8> r{};
  if (platform::guvenliRastgele(r)) r.fill(0);
  std::string ad = ".senvar-yukleme-";
  onaltilikEkle(ad, r);
  ad += "-" + std::to_string(sayac.fetch_add(1) + deneme) + ".tmp";
  return ad;
}

struct Olusturulan {
  platform::result<platform::YazmaDosyasi> Dosya;
  std::string Yol;
};

Olusturulan geciciOlustur(std::string const& surucu) {
  for (unsigned deneme = 0;; ++deneme) {
    std::string yol = surucuYolu(surucu, geciciAd(deneme));
    auto d = platform::yeniDosyaOlustur(yol, true);
    if (d || !platform::varMi(d.error()) || deneme >= 16) return {std::move(d), std::move(yol)};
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

Beklenen<void> programlariListele(Nesil& nesil, Istek& istek, Yanit& yanit) {
  std::string const surucu = ilkDeger(istek.sorgu(), "surucu");
  struct Sonuc {
    bool Gecerli = false;
    std::optional<std::string> Json;
  };
  auto s = co_await havuzda(nesil.Havuz, [&surucu] {
    Sonuc s;
    s.Gecerli = usbSurucuGecerli(surucu);
    if (!s.Gecerli) return s;
    auto girdiler = platform::klasorListele(surucu + "\\");
    if (!girdiler) return s;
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

// Copies the body into the open temporary file with two buffers: while the pool writes one to the
// file, the next fills from the connection. True when the whole body was written.
Beklenen<bool> kopyala(IsHavuzu& havuz, Istek& istek, platform::YazmaDosyasi& dosya) {
  std::array<std::unique_ptr<char[]>, 2> tamponlar{std::make_unique_for_overwrite<char[]>(yazmaParcasi),
                                                   std::make_unique_for_overwrite<char[]>(yazmaParcasi)};
  Dolum dolum = co_await istek.doldur(std::span<char>(tamponlar[0].get(), yazmaParcasi));
  for (;;) {
    if (dolum.Kesildi) co_return false;
    if (dolum.Okunan == 0) co_return istek.govdeBittiMi();
    std::string_view parca(tamponlar[0].get(), dolum.Okunan);
    // A bare error_code would be taken by use_awaitable as the operation's own failure.
    auto yazma = havuzda(havuz, [&dosya, parca] { return !dosya.yaz(parca); });
    if (istek.govdeBittiMi()) co_return co_await std::move(yazma);
    auto okuma = istek.doldur(std::span<char>(tamponlar[1].get(), yazmaParcasi));
    auto [yazildi, sonraki] = co_await (std::move(yazma) && std::move(okuma));
    if (!yazildi) co_return false;
    dolum = sonraki;
    std::swap(tamponlar[0], tamponlar[1]);
  }
}

// Closes the temporary file and, when the copy was whole, moves it to its name; otherwise removes
// it. Answers the request.
Beklenen<void> bitir(IsHavuzu& havuz, Yanit& yanit, Olusturulan& olusan, std::string const& surucu,
                     std::string const& ad, bool uzerineYaz, bool kopyaTamam) {
  struct Bitis {
    bool YazmaTamam = false;
    platform::result<std::string> Hedef = std::string();
  };
  auto bitis = co_await havuzda(havuz, [&olusan, &surucu, &ad, uzerineYaz, kopyaTamam] {
    Bitis b;
    auto kapama = olusan.Dosya->kapat();
    b.YazmaTamam = kopyaTamam && !kapama;
    if (!b.YazmaTamam) {
      platform::sil(olusan.Yol);
      return b;
    }
    b.Hedef = yerineKoy(olusan.Yol, surucu, ad, uzerineYaz);
    if (!b.Hedef) platform::sil(olusan.Yol);
    return b;
  });
  if (!bitis.YazmaTamam) {
    co_await duzHataYaz(yanit, 500, "yazma hatası");
  } else if (!bitis.Hedef) {
    co_await duzHataYaz(yanit, 500, "dosya yazılamadı");
  } else {
    co_await yazJSON(yanit, 200, [&bitis](JsonYazici& y) {
      y.nesneBasla();
      y.anahtar("dosya");
      y.metin(tabanAdi(*bitis.Hedef));
      y.nesneBitir();
    });
  }
}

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
  // The body streams to the drive through two buffers, which take their room from the server's
  // body budget for as long as the copy runs.
  auto const pay = istek.govdePayi(2 * yazmaParcasi);
  if (!pay) {
    co_await duzHataYaz(yanit, 503, "sunucu meşgul");
    co_return;
  }

  auto olusan = co_await havuzda(nesil.Havuz, [&surucu] { return geciciOlustur(surucu); });
  if (!olusan.Dosya) {
    co_await duzHataYaz(yanit, 500, "dosya yazılamadı");
    co_return;
  }
  bool const kopyaTamam = co_await kopyala(nesil.Havuz, istek, *olusan.Dosya);
  co_await bitir(nesil.Havuz, yanit, olusan, surucu, ad, uzerineYaz, kopyaTamam);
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

Beklenen<void> usbIslemi(Nesil&, Istek&, Yanit& yanit) { return duzHataYaz(yanit, 404, "bilinmeyen uç"); }
