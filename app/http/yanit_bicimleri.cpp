#include "http/yanit_bicimleri.hpp"

#include <string>
#include <utility>

Beklenen<void> duzHataYaz(Yanit& yanit, unsigned durum, std::string_view mesaj) {
  auto& b = yanit.basliklar();
  b.erase(http::field::content_length);
  b.set(http::field::content_type, "text/plain; charset=utf-8");
  b.set("X-Content-Type-Options", "nosniff");
  std::string govde;
  govde.reserve(mesaj.size() + 1);
  govde.append(mesaj).push_back('\n');
  co_await yanit.gonder(durum, govde);
}

Beklenen<void> hazirJsonYaz(Yanit& yanit, unsigned durum, std::string json) {
  auto& b = yanit.basliklar();
  b.set(http::field::content_type, "application/json; charset=utf-8");
  b.set(http::field::cache_control, "no-store");
  json.push_back('\n');
  co_await yanit.gonder(durum, json);
}

Beklenen<void> jsonYaz(Yanit& yanit, std::string json) { return hazirJsonYaz(yanit, 200, std::move(json)); }

Beklenen<void> yazHata(Yanit& yanit, unsigned durum, std::string_view mesaj) {
  return yazJSON(yanit, durum, [mesaj](JsonYazici& y) {
    y.nesneBasla();
    y.anahtar("hata");
    y.metin(mesaj);
    y.nesneBitir();
  });
}
