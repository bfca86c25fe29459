#include "temel/son_yol.hpp"

namespace {

// Walks a path name by name: each call gives the next name, empty ones included.
class Adlar {
 public:
  Adlar(std::string_view yol, char ayirici) : kalan_(yol), ayirici_(ayirici) {}

  bool bittiMi() const { return bitti_; }

  std::string_view sonraki() {
    std::size_t const son = kalan_.find(ayirici_);
    std::string_view const ad = kalan_.substr(0, son);
    if (son == std::string_view::npos) {
      bitti_ = true;
      kalan_ = {};
    } else {
      kalan_.remove_prefix(son + 1);
    }
    return ad;
  }

 private:
  std::string_view kalan_;
  char ayirici_;
  bool bitti_ = false;
};

bool noktaMi(std::string_view ad) { return ad == "." || ad == ".."; }

bool ayniMi(std::string_view a, std::string_view b, AdKurali const& kural) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  return a == b || kural.AyniMi(a, b);
}

}  // namespace

bool sonYolAltindaMi(std::string_view yol, std::string_view kok, AdKurali const& kural) {
  // "C:\" and "/" end in the separator that opens their first level; "C:" and "" then stand for
  // them, and "" alone still takes the empty name in front of a rooted POSIX path.
  if (kok.empty()) return false;
  while (kok.size() > 1 && kok.back() == kural.Ayirici) kok.remove_suffix(1);
  if (kok.size() == 1 && kok.front() == kural.Ayirici) kok = {};

  Adlar kokAdlari(kok, kural.Ayirici);
  Adlar yolAdlari(yol, kural.Ayirici);
  while (!kokAdlari.bittiMi()) {
    std::string_view const k = kokAdlari.sonraki();
    if (noktaMi(k) || yolAdlari.bittiMi()) return false;
    if (!ayniMi(k, yolAdlari.sonraki(), kural)) return false;
  }
  if (yolAdlari.bittiMi()) return false;
  while (!yolAdlari.bittiMi()) {
    std::string_view const ad = yolAdlari.sonraki();
    if (ad.empty() || noktaMi(ad)) return false;
  }
  return true;
}

std::string_view sonAd(std::string_view yol, char ayirici) {
  std::size_t const son = yol.rfind(ayirici);
  return son == std::string_view::npos ? yol : yol.substr(son + 1);
}
