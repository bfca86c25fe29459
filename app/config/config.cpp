#include "config/config.hpp"

#include "platform/platform.hpp"
#include "temel/adres.hpp"
#include "temel/json_yaz.hpp"
#include "temel/winyol.hpp"

#include <array>

namespace {

class ConfigHataKategorisi : public boost::system::error_category {
 public:
  char const* name() const noexcept override { return "config"; }
  std::string message(int) const override { return "%AppData% is not defined"; }
};

boost::system::error_code appDataYok() {
  static ConfigHataKategorisi const kategori;
  return boost::system::error_code(1, kategori);
}

}  // namespace

Config varsayilanConfig() {
  return Config{"127.0.0.1:7777", "http://127.0.0.1:8888", varsayilanIzinliKoken(), std::vector<std::string>{}, false};
}

boost::system::result<std::string> configYolu() {
  std::string appData = platform::ortamDegiskeni("AppData");
  if (appData.empty()) return appDataYok();
  return yolBirlestir(appData, "Senvar\\file-server.json");
}

std::array<JsonAlani, 5> configAlanlari(Config& cfg) {
  return {{
      {"dinle", [&cfg](auto const& d) { return jsonMetinOku(d, cfg.Dinle); }},
      {"everything", [&cfg](auto const& d) { return jsonMetinOku(d, cfg.Everything); }},
      {"izinliKoken", [&cfg](auto const& d) { return jsonMetinOku(d, cfg.IzinliKoken); }},
      {"kokler", [&cfg](auto const& d) { return jsonMetinListesiOku(d, cfg.Kokler); }},
      {"windowsAcilis", [&cfg](auto const& d) { return jsonMantiksalOku(d, cfg.WindowsAcilis); }},
  }};
}

boost::system::error_code configCoz(std::string_view metin, Config& cfg) {
  return jsonBelgesiniCoz(metin, configAlanlari(cfg));
}

ConfigOkuma configOku() {
  auto yol = configYolu();
  if (!yol) return {varsayilanConfig(), false, yol.error()};
  auto icerik = platform::dosyaOku(*yol);
  if (!icerik) {
    if (platform::bulunamadiMi(icerik.error())) return {varsayilanConfig(), false, {}};
    return {varsayilanConfig(), true, icerik.error()};
  }
  Config cfg = varsayilanConfig();
  if (auto hata = configCoz(*icerik, cfg)) return {varsayilanConfig(), true, hata};
  // As a save stores it: the Host check compares the listen address as text.
  portuSadelestir(cfg.Dinle);
  return {std::move(cfg), true, {}};
}

void configJsonaYaz(JsonYazici& yazici, Config const& cfg) {
  yazici.nesneBasla();
  yazici.anahtar("dinle");
  yazici.metin(cfg.Dinle);
  yazici.anahtar("everything");
  yazici.metin(cfg.Everything);
  yazici.anahtar("izinliKoken");
  yazici.metin(cfg.IzinliKoken);
  yazici.anahtar("kokler");
  if (cfg.Kokler) {
    yazici.diziBasla();
    for (auto const& kok : *cfg.Kokler) yazici.metin(kok);
    yazici.diziBitir();
  } else {
    yazici.bos();
  }
  yazici.anahtar("windowsAcilis");
  yazici.mantiksal(cfg.WindowsAcilis);
  yazici.nesneBitir();
}

std::string configMetni(Config const& cfg) {
  std::string metin;
  JsonYazici yazici(metin, 2);
  configJsonaYaz(yazici, cfg);
  return metin;
}

void configArtiklariniSil() {
  if (auto yol = configYolu()) platform::atomikArtiklariSil(*yol);
}

boost::system::error_code configYaz(Config const& cfg) {
  auto yol = configYolu();
  if (!yol) return yol.error();
  std::string const& y = *yol;
  auto kesme = y.find_last_of('\\');
  if (kesme != std::string::npos) {
    // A drive root ("C:\") stays as it is; other folders lose the separator.
    std::string klasor = y.substr(0, kesme == 0 || y[kesme - 1] == ':' ? kesme + 1 : kesme);
    if (auto hata = platform::klasorOlustur(klasor)) return hata;
  }
  return platform::dosyaYazAtomik(y, configMetni(cfg));
}
