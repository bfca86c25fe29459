#include "temel/json_oku.hpp"

#include "temel/json_yaz.hpp"
#include "temel/unicode.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/stream_parser.hpp>

namespace {

class JsonOkumaKategorisi final : public boost::system::error_category {
 public:
  char const* name() const noexcept override { return "json_oku"; }

  std::string message(int deger) const override {
    switch (static_cast<JsonOkumaHatasi>(deger)) {
      case JsonOkumaHatasi::nesneDegil:
        return "JSON değeri nesne değil";
      case JsonOkumaHatasi::metinDegil:
        return "JSON değeri metin değil";
      case JsonOkumaHatasi::mantiksalDegil:
        return "JSON değeri true ya da false değil";
      case JsonOkumaHatasi::diziDegil:
        return "JSON değeri dizi değil";
      case JsonOkumaHatasi::diziElemaniMetinDegil:
        return "JSON dizisinin bir elemanı metin değil";
    }
    return "bilinmeyen JSON okuma hatası";
  }
};

boost::json::parse_options ayristirmaSecenekleri() {
  boost::json::parse_options secenekler;
  // The same nesting limit as Go's encoding/json. The parser keeps its own stack, and values on a
  // monotonic resource are freed without walking them, so deep input costs no recursion.
  secenekler.max_depth = 10000;
  // Invalid UTF-8 inside strings is not a reason to reject a settings file; the readers replace
  // those bytes with U+FFFD.
  secenekler.allow_invalid_utf8 = true;
  return secenekler;
}

std::string gecerliUtf8(boost::json::string const& metin) {
  std::string_view const kaynak(metin.data(), metin.size());
  std::string sonuc;
  sonuc.reserve(kaynak.size());
  std::size_t i = 0;
  while (i < kaynak.size()) {
    std::size_t const uzunluk = utf8DiziUzunlugu(kaynak.substr(i));
    if (uzunluk == 0) {
      sonuc += "\xEF\xBF\xBD";
      ++i;
    } else {
      sonuc.append(kaynak.data() + i, uzunluk);
      i += uzunluk;
    }
  }
  return sonuc;
}

boost::system::error_code coz(std::string_view metin, bool tamBelge, std::span<JsonAlani const> alanlar) {
  unsigned char tampon[4096];
  boost::json::monotonic_resource kaynak(tampon, sizeof tampon);
  boost::json::stream_parser ayristirici({}, ayristirmaSecenekleri());
  ayristirici.reset(&kaynak);
  boost::system::error_code ec;
  if (tamBelge)
    ayristirici.write(metin.data(), metin.size(), ec);
  else
    ayristirici.write_some(metin.data(), metin.size(), ec);
  // A number at the very end is complete only once the parser knows no digit follows.
  if (!ec && !ayristirici.done()) ayristirici.finish(ec);
  if (ec) return ec;
  boost::json::value const deger = ayristirici.release();
  return jsonDegeriniCoz(deger, alanlar);
}

}  // namespace

boost::system::error_category const& jsonOkumaKategorisi() noexcept {
  static JsonOkumaKategorisi const kategori;
  return kategori;
}

boost::system::error_code make_error_code(JsonOkumaHatasi hata) noexcept {
  return {static_cast<int>(hata), jsonOkumaKategorisi()};
}

boost::system::error_code jsonBelgesiniCoz(std::string_view metin, std::span<JsonAlani const> alanlar) {
  return coz(metin, true, alanlar);
}

boost::system::error_code jsonIlkDegeriniCoz(std::string_view metin, std::span<JsonAlani const> alanlar) {
  return coz(metin, false, alanlar);
}

boost::system::error_code jsonDegeriniCoz(boost::json::value const& deger, std::span<JsonAlani const> alanlar) {
  if (deger.is_null()) return {};
  auto const* nesne = deger.if_object();
  if (nesne == nullptr) return JsonOkumaHatasi::nesneDegil;
  for (auto const& uye : *nesne) {
    std::string_view const anahtar = uye.key();
    JsonAlani const* hedef = nullptr;
    for (auto const& alan : alanlar) {
      if (alan.Anahtar == anahtar) {
        hedef = &alan;
        break;
      }
    }
    if (hedef == nullptr) {
      for (auto const& alan : alanlar) {
        if (harfDuyarsizEsitMi(alan.Anahtar, anahtar)) {
          hedef = &alan;
          break;
        }
      }
    }
    if (hedef == nullptr) continue;
    if (auto ec = hedef->Oku(uye.value())) return ec;
  }
  return {};
}

boost::system::error_code jsonMetinOku(boost::json::value const& deger, std::string& hedef) {
  if (deger.is_null()) return {};
  auto const* metin = deger.if_string();
  if (metin == nullptr) return JsonOkumaHatasi::metinDegil;
  hedef = gecerliUtf8(*metin);
  return {};
}

boost::system::error_code jsonMantiksalOku(boost::json::value const& deger, bool& hedef) {
  if (deger.is_null()) return {};
  auto const* mantiksal = deger.if_bool();
  if (mantiksal == nullptr) return JsonOkumaHatasi::mantiksalDegil;
  hedef = *mantiksal;
  return {};
}

boost::system::error_code jsonMetinListesiOku(boost::json::value const& deger,
                                              std::optional<std::vector<std::string>>& hedef) {
  if (deger.is_null()) {
    hedef.reset();
    return {};
  }
  auto const* dizi = deger.if_array();
  if (dizi == nullptr) return JsonOkumaHatasi::diziDegil;
  std::vector<std::string> liste;
  liste.reserve(dizi->size());
  for (auto const& eleman : *dizi) {
    // A null element stays the zero text, as a null member leaves its text untouched.
    if (eleman.is_null()) {
      liste.emplace_back();
      continue;
    }
    auto const* metin = eleman.if_string();
    if (metin == nullptr) return JsonOkumaHatasi::diziElemaniMetinDegil;
    liste.push_back(gecerliUtf8(*metin));
  }
  hedef = std::move(liste);
  return {};
}
