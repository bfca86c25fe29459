#include "uclar/arama.hpp"

#include "http/istemci.hpp"
#include "http/yanit_bicimleri.hpp"
#include "platform/platform.hpp"
#include "temel/log.hpp"
#include "temel/sorgu.hpp"
#include "temel/unicode.hpp"
#include "uclar/nesil.hpp"

#include <boost/beast/core/string.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

bool izinliParametreMi(std::string_view kucukAnahtar) {
  return std::ranges::find(izinliParametreler, kucukAnahtar) != izinliParametreler.end();
}

namespace {

constexpr std::string_view ulasilamadi =
    "Everything HTTP sunucusuna ulaşılamadı. Everything açık ve HTTP Server etkin mi?";

// The fields of every search answer, made once: set as one copy of their text.
HazirBasliklar const& cevapBasliklari() {
  static HazirBasliklar const basliklar = [] {
    HazirBasliklar b;
    b.insert(http::field::content_type, "application/json; charset=utf-8");
    b.insert(http::field::cache_control, "no-store");
    return b;
  }();
  return basliklar;
}

// Passes the search server's reply on: its status, and its body through the upstream
// connection's own buffer. Apart from `aramaVekili`, so that neither coroutine's frame grows too
// large for the frames Asio keeps for reuse.
Beklenen<void> cevabiAktar(GelenYanit& cevap, Yanit& yanit) {
  unsigned const durum = cevap.durum();
  if (durum < 200 || durum == 204 || durum == 304) {
    co_await yanit.gonder(durum, "");
    co_return;
  }
  asio::mutable_buffer const tampon = cevap.tampon();
  char const* const bas = static_cast<char const*>(tampon.data());
  auto okunan = co_await cevap.oku(tampon);
  // A usual answer arrives whole with its header: it leaves whole, with its length, in one write.
  if (okunan && cevap.bittiMi()) {
    co_await yanit.gonder(durum, std::string_view(bas, *okunan));
    co_return;
  }
  yanit.baslat(durum);
  for (;;) {
    // A broken copy ends the reply where it is: without its last chunk the browser sees it cut.
    if (!okunan) co_return;
    if (*okunan == 0) break;
    // The piece that ends the answer ends the reply in the same write.
    bool const son = cevap.bittiMi();
    if (co_await yanit.yaz(asio::buffer(bas, *okunan), son) || son) co_return;
    okunan = co_await cevap.oku(tampon);
  }
  co_await yanit.bitir();
}

// The query to send on: the allowed keys of the request's query, in byte order. None when the
// first "search" value is missing or empty. Apart from the coroutine, so that its pairs take no
// room in the coroutine's frame.
std::optional<std::string> gidenSorgu(std::string_view hamSorgu) {
  // "search" itself is one of the forwarded keys.
  SorguCiftleri ciftler = sorguCiftleri(hamSorgu);
  auto search = std::ranges::find(ciftler, std::string_view("search"), &SorguCifti::Anahtar);
  if (search == ciftler.end() || search->Deger.empty()) return std::nullopt;
  return sorguKodla(std::move(ciftler), [](std::string_view anahtar) {
    // An ASCII key is compared without a lower-case copy; any other goes through the full
    // lower-casing, which may map it onto an ASCII key.
    if (std::ranges::all_of(anahtar, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return std::ranges::any_of(izinliParametreler,
                                 [anahtar](std::string_view p) { return beast::iequals(p, anahtar); });
    return izinliParametreMi(kucukHarfeCevir(anahtar));
  });
}

}  // namespace

Beklenen<void> aramaVekili(Nesil& nesil, Istek& istek, Yanit& yanit) {
  std::optional<std::string> const giden = gidenSorgu(istek.hamSorgu());
  if (!giden) {
    co_await duzHataYaz(yanit, 400, "search parametresi gerekli");
    co_return;
  }
  // A search sent to the program itself would come back as one more search, without end.
  if (nesil.HedefKendisi) {
    logYaz("everything'e ulaşılamadı: Everything adresi programın kendi dinleme adresi");
    co_await duzHataYaz(yanit, 502, ulasilamadi);
    co_return;
  }
  // The search server's own address, with this query in place of its own: no copy of the URL
  // per search.
  auto cevap = co_await nesil.Giden.getir(nesil.Hedef, *giden);
  if (!cevap) {
    logYaz("everything'e ulaşılamadı: " + platform::hataMetni(cevap.error()));
    co_await duzHataYaz(yanit, 502, ulasilamadi);
    co_return;
  }
  yanit.basliklar().set(cevapBasliklari());
  co_await cevabiAktar(*cevap, yanit);
}
