#include "dosya.hpp"

#include "http_yanit.hpp"
#include "platform.hpp"

#include <algorithm>

bool izinliParametreMi(std::string_view kucukAnahtar) {
  return std::ranges::find(izinliParametreler, kucukAnahtar) != izinliParametreler.end();
}

std::vector<std::string> surucuKokleri() {
  std::vector<std::string> kokler;
  for (char harf = 'A'; harf <= 'Z'; ++harf) {
    std::string kok{harf, ':', '\\'};
    if (platform::durum(kok)) kokler.push_back(std::move(kok));
  }
  return kokler;
}

asio::awaitable<void> dosyaSun(Istek&, Yanit& yanit, std::vector<std::string> const&) {
  // File delivery is not built yet; the route answers so rather than pretending.
  co_await hataYaz(yanit, 501, "dosya sunumu henüz yok");
}
