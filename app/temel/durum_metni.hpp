#pragma once

// The status texts the tray shows for the server, each followed by the listen address.

#include <string>
#include <string_view>

/// "Çalışıyor: " and the address: the server listens there.
inline std::string calisiyorMetni(std::string_view dinle) { return "Çalışıyor: " + std::string(dinle); }

/// "Başlatılamadı: " and the address: listening there failed.
inline std::string baslatilamadiMetni(std::string_view dinle) { return "Başlatılamadı: " + std::string(dinle); }

/// The status of a port that Windows reserved: "Başlatılamadı: ", the address, and what it is.
inline std::string ayrilmisPortMetni(std::string_view dinle) {
  return baslatilamadiMetni(dinle) + " (Windows bu portu ayırmış)";
}

/// "Durdu: " and the address: the listener failed while serving, and nothing is served there.
inline std::string durduMetni(std::string_view dinle) { return "Durdu: " + std::string(dinle); }
