// The checks of "/dosya" in the order the route runs them (the extension and root test of the
// path asked for, the device names, the open, the status, the final path's check) over a fake
// NTFS-like file system built from the input: folders, files and links under C: and D:, short
// names for long ones, letters compared without regard to ASCII case only (so "İ" and "I" differ),
// and roots and a request that name its entries every which way. Whatever is served must be a
// file that really lies below a root's folder, with a long name of an allowed extension; a file
// asked for by its own long path below a root named by its own long path is served.

#include "gerekli.hpp"
#include "temel/son_yol.hpp"
#include "temel/unicode.hpp"
#include "temel/winyol.hpp"
#include "temel/kokler.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool adAyniMi(std::string_view a, std::string_view b) { return asciiKucukHarfe(a) == asciiKucukHarfe(b); }

AdKurali const kural{'\\', &adAyniMi};

enum class Tur { klasor, dosya, baglanti };

struct Dugum {
  Tur T;
  std::string Ad;
  int Ust;
  std::string Hedef;  // a link's target, as written when it was made
  std::vector<int> Cocuklar;
};

// How a path was reached: by links or short names, or by the entries' own long names only.
struct Cozum {
  int Dugum = -1;
  bool Dolayli = false;
};

class SahteDosyaSistemi {
 public:
  SahteDosyaSistemi() {
    dugumler_.push_back({Tur::klasor, "C:", -1, {}, {}});
    dugumler_.push_back({Tur::klasor, "D:", -1, {}, {}});
  }

  std::vector<Dugum> const& dugumler() const { return dugumler_; }

  bool ekle(int ust, Tur tur, std::string ad, std::string hedef) {
    if (ad.empty() || ad == "." || ad == ".." || ad.find_first_of(std::string_view("\\/:\0", 4)) != std::string::npos)
      return false;
    if (dugumler_[ust].T != Tur::klasor) return false;
    for (int c : dugumler_[ust].Cocuklar)
      if (adAyniMi(dugumler_[c].Ad, ad) || adAyniMi(kisaAd(c), ad)) return false;
    int const yeni = static_cast<int>(dugumler_.size());
    dugumler_.push_back({tur, std::move(ad), ust, std::move(hedef), {}});
    dugumler_[ust].Cocuklar.push_back(yeni);
    return true;
  }

  // The 8.3 alias of an entry whose long name is no short name: six letters, "~", its place among
  // the folder's aliases of that stem, and three letters of the extension ("NOTES~1.TXT").
  std::string kisaAd(int d) const {
    std::string const& ad = dugumler_[d].Ad;
    auto const nokta = ad.rfind('.');
    std::string govde = ad.substr(0, nokta), uz = nokta == std::string::npos ? "" : ad.substr(nokta + 1);
    auto const kisalt = [](std::string s, std::size_t n) {
      std::string k;
      for (char c : s)
        if (c != '.' && c != ' ' && k.size() < n) k.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
      return k;
    };
    if (govde.size() <= 8 && uz.size() <= 3 && kisalt(govde, 8) == govde && kisalt(uz, 3) == uz) return ad;
    std::string const kok = kisalt(govde, 6);
    int sira = 1;
    for (int c : dugumler_[dugumler_[d].Ust].Cocuklar) {
      if (c == d) break;
      if (kisalt(dugumler_[c].Ad.substr(0, dugumler_[c].Ad.rfind('.')), 6) == kok) ++sira;
    }
    std::string k = kok + "~" + std::to_string(sira);
    if (!uz.empty()) k += "." + kisalt(uz, 3);
    return k;
  }

  // The entry a Windows path leads to, links followed (at most eight) as the system does.
  Cozum coz(std::string_view yol, int adim = 0) const {
    Cozum sonuc;
    std::string const temiz = temizle(yol);
    int d;
    if (temiz.size() >= 2 && (temiz[0] == 'C' || temiz[0] == 'c') && temiz[1] == ':') d = 0;
    else if (temiz.size() >= 2 && (temiz[0] == 'D' || temiz[0] == 'd') && temiz[1] == ':') d = 1;
    else return sonuc;
    if (temiz.size() > 2 && temiz[2] != '\\') return sonuc;
    std::string_view kalan = std::string_view(temiz).substr(std::min<std::size_t>(temiz.size(), 3));
    bool dolayli = false;
    while (!kalan.empty()) {
      auto const son = kalan.find('\\');
      std::string_view const ad = kalan.substr(0, son);
      kalan = son == std::string_view::npos ? std::string_view() : kalan.substr(son + 1);
      if (dugumler_[d].T != Tur::klasor) return sonuc;
      int bulunan = -1;
      for (int c : dugumler_[d].Cocuklar) {
        if (adAyniMi(dugumler_[c].Ad, ad)) bulunan = c;
        else if (adAyniMi(kisaAd(c), ad)) bulunan = c, dolayli = true;
        if (bulunan >= 0) break;
      }
      if (bulunan < 0) return sonuc;
      d = bulunan;
      if (dugumler_[d].T == Tur::baglanti) {
        if (adim >= 8) return sonuc;
        std::string hedef = dugumler_[d].Hedef;
        if (hacimAdi(hedef).empty()) hedef = yolBirlestir(gercekYol(dugumler_[d].Ust), hedef);
        if (!kalan.empty()) hedef = yolBirlestir(hedef, kalan);
        Cozum c = coz(hedef, adim + 1);
        c.Dolayli = true;
        return c;
      }
    }
    sonuc.Dugum = d;
    sonuc.Dolayli = dolayli;
    return sonuc;
  }

  // The entry's path by the long names it is stored under: what the system reports for it.
  std::string gercekYol(int d) const {
    if (d <= 1) return dugumler_[d].Ad + "\\";
    std::string yol = gercekYol(dugumler_[d].Ust);
    if (!yol.ends_with('\\')) yol += '\\';
    return yol + dugumler_[d].Ad;
  }

  // True when the entry `d` lies inside the folder `kok`, by the tree itself.
  bool icindeMi(int d, int kok) const {
    for (int u = dugumler_[d].Ust; u >= 0; u = dugumler_[u].Ust)
      if (u == kok) return true;
    return false;
  }

 private:
  std::vector<Dugum> dugumler_;
};

constexpr std::array<std::string_view, 16> adHavuzu{
    "CNC",  "cnc",  "\xC4\xB0\xC5\x9E", "I\xC5\x9E", "i\xC5\x9F", "a.nc", "A.NC",      "notes.txt1",
    "b.gcode", "x.txt", "gizli.ini",     "alt",       "Programlar", "x.nc.bak", "NOTES~1.TXT", "uzun ad.nc"};

std::string adSec(FuzzedDataProvider& v) {
  if (v.ConsumeBool()) return v.ConsumeRandomLengthString(12);
  return std::string(v.PickValueInArray(adHavuzu));
}

// A path to an entry, written as a client or a user might: short names, other ASCII case, "/",
// a trailing separator, "..", or some other text altogether.
std::string yolYaz(FuzzedDataProvider& v, SahteDosyaSistemi const& fs) {
  auto const& d = fs.dugumler();
  if (v.ConsumeIntegralInRange(0, 7) == 0) return v.ConsumeRandomLengthString(40);
  int n = v.ConsumeIntegralInRange<int>(0, static_cast<int>(d.size()) - 1);
  std::vector<std::string> adlar;
  for (int u = n; u > 1; u = d[u].Ust) adlar.push_back(v.ConsumeBool() ? d[u].Ad : fs.kisaAd(u));
  int u = n;
  while (u > 1) u = d[u].Ust;
  std::string yol = d[u].Ad;
  for (auto it = adlar.rbegin(); it != adlar.rend(); ++it) yol += "\\" + *it;
  if (v.ConsumeBool()) {
    for (char& c : yol)
      if (v.ConsumeIntegralInRange(0, 3) == 0) c = asciiKucuk(c) == c ? static_cast<char>(std::toupper(c)) : asciiKucuk(c);
  }
  switch (v.ConsumeIntegralInRange(0, 5)) {
    case 0: yol += "\\"; break;
    case 1: yol += "\\..\\" + adSec(v); break;
    case 2: yol += "\\" + adSec(v); break;
    case 3: std::replace(yol.begin(), yol.end(), '\\', '/'); break;
    default: break;
  }
  if (yol == "C:" || yol == "D:") yol += "\\";
  return yol;
}

// The served extensions are the program's own table; the name's tail is compared with them in
// ASCII lower case instead of cutting the extension off as the route does, so that a fault in the
// route's reading of the name shows.
bool izinliUzantiMi(std::string_view ad) {
  std::string const kucuk = asciiKucukHarfe(ad);
  return std::ranges::any_of(izinliUzantilar, [&kucuk](std::string_view uz) { return kucuk.ends_with(uz); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* veri, std::size_t boyut) {
  FuzzedDataProvider v(veri, boyut);
  SahteDosyaSistemi fs;
  int const islemler = v.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < islemler; ++i) {
    int const ust = v.ConsumeIntegralInRange<int>(0, static_cast<int>(fs.dugumler().size()) - 1);
    auto const tur = static_cast<Tur>(v.ConsumeIntegralInRange(0, 2));
    std::string ad = adSec(v);
    std::string hedef = tur == Tur::baglanti ? yolYaz(v, fs) : std::string();
    fs.ekle(ust, tur, std::move(ad), std::move(hedef));
  }
  std::vector<std::string> kokler;
  int const kokSayisi = v.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < kokSayisi; ++i) kokler.push_back(yolYaz(v, fs));
  std::string const istenen = yolYaz(v, fs);

  // A root resolves to a folder of the fake, or to nothing.
  auto kokDugumu = [&fs](std::string const& kok) -> Cozum {
    Cozum c = fs.coz(temizle(kok));
    if (c.Dugum >= 0 && fs.dugumler()[c.Dugum].T != Tur::klasor) c.Dugum = -1;
    return c;
  };
  KokSonYollari sonYollar(
      kokler,
      [&](std::string const& kok) -> std::optional<std::string> {
        Cozum const c = kokDugumu(kok);
        if (c.Dugum < 0) return std::nullopt;
        return fs.gercekYol(c.Dugum);
      },
      kural, std::chrono::seconds(0));

  // The route's steps, in its order.
  std::string const yol = temizle(istenen);
  std::string const tur = kucukHarfeCevir(uzanti(yol));
  if (std::ranges::find(izinliUzantilar, tur) == izinliUzantilar.end()) return 0;
  if (!kokIzinliMi(yol, kokler)) return 0;
  if (aygitYoluMu(yol)) return 0;
  Cozum const acilan = fs.coz(yol);
  if (acilan.Dugum < 0) return 0;
  Dugum const& dosya = fs.dugumler()[acilan.Dugum];
  if (dosya.T != Tur::dosya) return 0;
  std::optional<std::string_view> const ret = sonYollar.reddi(fs.gercekYol(acilan.Dugum), yol);

  bool altinda = false, dolaysizKokAltinda = false;
  for (auto const& kok : kokler) {
    Cozum const k = kokDugumu(kok);
    if (k.Dugum < 0 || !fs.icindeMi(acilan.Dugum, k.Dugum)) continue;
    altinda = true;
    if (!k.Dolayli && kokIzinliMi(yol, {kok})) dolaysizKokAltinda = true;
  }
  if (!ret) {
    // Served: a file inside a root's folder, whatever the names on the way said.
    GEREKLI(altinda);
    GEREKLI(izinliUzantiMi(dosya.Ad));
  } else {
    GEREKLI(*ret == "izinli olmayan dosya türü" || *ret == "izinli klasör dışında");
    // Asked for by its own names, below a root named by its own names: nothing more to refuse.
    if (!acilan.Dolayli && dolaysizKokAltinda) GEREKLI(!izinliUzantiMi(dosya.Ad));
  }
  return 0;
}
