// The JSON reading rules, three ways over the same input: as the settings file, as the body of a
// settings save and as the body of a deletion request.

#include "config/config.hpp"
#include "temel/json_oku.hpp"
#include "temel/json_yaz.hpp"
#include "uclar/usb.hpp"
#include "temel/winyol.hpp"
#include "gerekli.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

bool gecerliUtf8Mi(std::string_view metin) {
  while (!metin.empty()) {
    std::size_t const n = utf8DiziUzunlugu(metin);
    if (n == 0) return false;
    metin.remove_prefix(n);
  }
  return true;
}

void metinlerGecerliMi(Config const& cfg) {
  GEREKLI(gecerliUtf8Mi(cfg.Dinle) && gecerliUtf8Mi(cfg.Everything) && gecerliUtf8Mi(cfg.IzinliKoken));
  if (cfg.Kokler) {
    for (auto const& k : *cfg.Kokler) GEREKLI(gecerliUtf8Mi(k));
  }
}

// A settings save starts from an empty record and reads the first value of at most 64 KiB.
boost::system::error_code kayitGovdesiniCoz(std::string_view govde, Config& cfg) {
  std::array<JsonAlani, 5> const alanlar{{
      {"dinle", [&](auto const& d) { return jsonMetinOku(d, cfg.Dinle); }},
      {"everything", [&](auto const& d) { return jsonMetinOku(d, cfg.Everything); }},
      {"izinliKoken", [&](auto const& d) { return jsonMetinOku(d, cfg.IzinliKoken); }},
      {"kokler", [&](auto const& d) { return jsonMetinListesiOku(d, cfg.Kokler); }},
      {"windowsAcilis", [&](auto const& d) { return jsonMantiksalOku(d, cfg.WindowsAcilis); }},
  }};
  return jsonIlkDegeriniCoz(govde.substr(0, 65536), alanlar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* veri, std::size_t boyut) {
  std::string_view const metin(reinterpret_cast<char const*>(veri), boyut);

  // The settings file: what was read is written back in file form and reads back the same.
  Config dosya = varsayilanConfig();
  if (!configCoz(metin, dosya)) {
    metinlerGecerliMi(dosya);
    std::string const yazilan = configMetni(dosya);
    Config geri{};
    GEREKLI(!configCoz(yazilan, geri));
    GEREKLI(geri == dosya);
    // A whole document is also a first value.
    Config ilk = varsayilanConfig();
    GEREKLI(!kayitGovdesiniCoz(metin, ilk) || metin.size() > 65536);
  }

  Config kayit{};
  if (!kayitGovdesiniCoz(metin, kayit)) metinlerGecerliMi(kayit);

  // The deletion body, and the name checks each requested name goes through.
  silmeIstegi istek;
  if (!silmeIstegiCoz(metin.substr(0, 1024 * 1024), istek)) {
    GEREKLI(gecerliUtf8Mi(istek.Surucu));
    if (istek.Dosyalar) {
      for (auto const& ad : *istek.Dosyalar) {
        GEREKLI(gecerliUtf8Mi(ad));
        if (tabanAdi(ad) == ad) {
          std::string const yol = yolBirlestir("E:", ad);
          GEREKLI(ad == "." || ad == ".." || ad == "\\" || yol == "E:\\" + ad);
        }
      }
    }
  }
  return 0;
}
