#include "log.hpp"

#include "platform.hpp"

#include <cstdio>
#include <mutex>

namespace {
std::mutex logMu;
std::function<void(std::string_view)> ekAlici;
}  // namespace

std::string logSatiri(std::tm const& zaman, std::string_view mesaj) {
  char onEk[32];
  int n = std::snprintf(onEk, sizeof onEk, "%04d/%02d/%02d %02d:%02d:%02d ", zaman.tm_year + 1900,
                        zaman.tm_mon + 1, zaman.tm_mday, zaman.tm_hour, zaman.tm_min, zaman.tm_sec);
  std::string satir(onEk, n > 0 ? static_cast<std::size_t>(n) : 0);
  satir += mesaj;
  if (satir.back() != '\n') satir += '\n';
  return satir;
}

void logYaz(std::string_view mesaj) {
  std::string satir = logSatiri(platform::yerelZaman(std::time(nullptr)), mesaj);
  std::lock_guard kilit(logMu);
  std::fwrite(satir.data(), 1, satir.size(), stderr);
  std::fflush(stderr);
  if (ekAlici) ekAlici(satir);
}

void logAliciAyarla(std::function<void(std::string_view)> alici) {
  std::lock_guard kilit(logMu);
  ekAlici = std::move(alici);
}
