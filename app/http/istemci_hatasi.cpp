/*
 * Turns the client's failure values into Boost error codes: `make_error_code` pairs a value's
 * number with the one category object, which later turns that number back into its text.
 */
#include "http/istemci_hatasi.hpp"

#include <string>

namespace {

class IstemciKategorisi final : public boost::system::error_category {
 public:
  char const* name() const noexcept override { return "istemci"; }

  std::string message(int kod) const override {
    switch (static_cast<IstemciHatasi>(kod)) {
      case IstemciHatasi::zamanAsimi:
        return "zaman aşımı";
      case IstemciHatasi::yalnizcaHttp:
        return "yalnızca http desteklenir";
      case IstemciHatasi::yonlendirmeSiniri:
        return "yönlendirme sınırı aşıldı";
      case IstemciHatasi::gecersizAdres:
        return "geçersiz adres";
      case IstemciHatasi::gecersizYonlendirme:
        return "yönlendirme adresi kullanılamıyor";
      case IstemciHatasi::baskaKokeneYonlendirme:
        return "başka bir sunucuya yönlendirme izlenmez";
    }
    // Reached by a number that matches no enumerator, such as 0, since an `error_code` can be
    // built from any int.
    return "bilinmeyen istemci hatası";
  }
};

}  // namespace

boost::system::error_category const& istemciKategorisi() noexcept {
  // Boost compares a category without an id by its address, so every code must refer to this one
  // object.
  static IstemciKategorisi const kategori;
  return kategori;
}

boost::system::error_code make_error_code(IstemciHatasi hata) noexcept {
  return {static_cast<int>(hata), istemciKategorisi()};
}
