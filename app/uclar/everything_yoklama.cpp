#include "uclar/everything_yoklama.hpp"

#include "config/dogrula.hpp"
#include "platform/platform.hpp"
#include "temel/unicode.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A search for everything that asks for one result as JSON: cheap for Everything whatever the
// size of its index.
constexpr std::string_view yoklamaSorgusu = "search=&j=1&c=1";

constexpr std::string_view tamamMesaji = "Everything yanıt veriyor";
constexpr std::string_view yabanciMesaji = "gelen cevap Everything cevabı değil";

// What a probe of the address reaches, as the client addresses it: host (case folded), port
// (written without leading zeros, 80 when absent) and path ("/" when empty). Scheme and user
// information are left out: every address here is plain http, and the client sends no user.
std::string hedefAnahtari(boost::urls::url_view u) {
  std::string anahtar = asciiKucukHarfe(u.encoded_host());
  std::string_view port;
  if (u.has_port()) port = u.port();
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  anahtar += ':';
  anahtar += port.empty() ? std::string_view("80") : port;
  std::string_view const yol = u.encoded_path();
  anahtar += yol.empty() ? std::string_view("/") : yol;
  return anahtar;
}

}  // namespace

std::string_view yoklamaSonucuAdi(YoklamaSonucu durum) {
  switch (durum) {
    case YoklamaSonucu::tamam:
      return "tamam";
    case YoklamaSonucu::yabanci:
      return "yabanci";
    case YoklamaSonucu::ulasilamadi:
      return "ulasilamadi";
  }
  return "ulasilamadi";
}

bool everythingCevabiMi(std::string_view govde) {
  unsigned char tampon[4096];
  boost::json::monotonic_resource kaynak(tampon, sizeof tampon);
  boost::json::parse_options secenekler;
  // A file name that is not valid UTF-8 in the one result does not make the answer a stranger's.
  secenekler.allow_invalid_utf8 = true;
  error_code ec;
  boost::json::value const deger = boost::json::parse(govde, ec, &kaynak, secenekler);
  if (ec || !deger.is_object()) return false;
  auto const& nesne = deger.get_object();
  auto const toplam = nesne.find("totalResults");
  auto const sonuclar = nesne.find("results");
  return toplam != nesne.end() && toplam->value().is_number() && sonuclar != nesne.end() &&
         sonuclar->value().is_array();
}

std::vector<boost::urls::url> aranacakAdresler(std::string_view yururlukteki) {
  std::vector<boost::urls::url> adresler;
  std::vector<std::string> anahtarlar;
  auto const ekle = [&](std::string_view metin) {
    auto const u = boost::urls::parse_uri_reference(metin);
    if (!u) return;
    std::string anahtar = hedefAnahtari(*u);
    if (std::ranges::find(anahtarlar, anahtar) != anahtarlar.end()) return;
    anahtarlar.push_back(std::move(anahtar));
    adresler.emplace_back(*u);
  };
  // The address in force may come from a file edited by hand; "Bul" looks on this machine only.
  std::string kontrol(yururlukteki);
  if (!everythingAdresiDogrula(kontrol)) ekle(kontrol);
  for (std::string_view aday : everythingAdaylari) ekle(aday);
  return adresler;
}

Beklenen<EverythingYoklamasi> everythingYokla(Istemci& istemci, boost::urls::url_view adres) {
  EverythingYoklamasi sonuc;
  sonuc.Adres = std::string(adres.buffer());
  boost::urls::url hedef(adres);
  hedef.set_encoded_query(yoklamaSorgusu);

  auto const bas = std::chrono::steady_clock::now();
  auto const bitti = [&](YoklamaSonucu durum, std::string mesaj) {
    sonuc.Yanitlayan = durum;
    sonuc.Mesaj = std::move(mesaj);
    sonuc.SureMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - bas).count();
  };

  auto cevap = co_await istemci.getir(hedef, yoklamaSuresi);
  if (!cevap) {
    bitti(YoklamaSonucu::ulasilamadi, platform::hataMetni(cevap.error()));
    co_return sonuc;
  }
  // Everything answers a search with 200; another status tells the most about who answered.
  if (unsigned const durum = cevap->durum(); durum != 200) {
    bitti(YoklamaSonucu::yabanci, "sunucu HTTP " + std::to_string(durum) + " ile cevap verdi");
    co_return sonuc;
  }
  std::string govde;
  std::array<char, 16 * 1024> tampon;
  for (;;) {
    auto okunan = co_await cevap->oku(asio::buffer(tampon));
    // The header came but the body did not come whole: no answer to judge.
    if (!okunan) {
      bitti(YoklamaSonucu::ulasilamadi, platform::hataMetni(okunan.error()));
      co_return sonuc;
    }
    if (*okunan == 0) break;
    if (govde.size() + *okunan > yoklamaGovdeSiniri) {
      bitti(YoklamaSonucu::yabanci, std::string(yabanciMesaji));
      co_return sonuc;
    }
    govde.append(tampon.data(), *okunan);
  }
  if (everythingCevabiMi(govde))
    bitti(YoklamaSonucu::tamam, std::string(tamamMesaji));
  else
    bitti(YoklamaSonucu::yabanci, std::string(yabanciMesaji));
  co_return sonuc;
}
