#include "temel/winyol.hpp"

#include "temel/unicode.hpp"

#include <algorithm>
#include <array>

namespace {

bool ayiriciMi(char c) { return c == '\\' || c == '/'; }

// Length of the element starting at `bas`: up to the next separator or the end.
std::size_t ogeSonu(std::string_view yol, std::size_t bas) {
  while (bas < yol.size() && !ayiriciMi(yol[bas])) ++bas;
  return bas;
}

std::size_t hacimUzunlugu(std::string_view yol) {
  // A separator is not taken as a drive character: "\:" would otherwise read as a drive, and
  // the rooted path \x\..\: would clean to a text that cleans again to something else.
  if (yol.size() >= 2 && yol[1] == ':' && !ayiriciMi(yol[0])) return 2;
  if (yol.size() < 2 || !ayiriciMi(yol[0]) || !ayiriciMi(yol[1])) return 0;

  if (yol.size() >= 4 && (yol[2] == '.' || yol[2] == '?') && ayiriciMi(yol[3])) {
    return ogeSonu(yol, 4);
  }
  // UNC: a non-empty host and a non-empty share are both required.
  std::size_t const hostSonu = ogeSonu(yol, 2);
  if (hostSonu == 2 || hostSonu == yol.size()) return 0;
  std::size_t const paySonu = ogeSonu(yol, hostSonu + 1);
  if (paySonu == hostSonu + 1) return 0;
  return paySonu;
}

// Windows reserves these names in every folder: opening one reaches the device, whatever
// extension follows.
bool aygitAdiMi(std::string_view ad) {
  std::string kucuk;
  for (char c : ad) kucuk.push_back(asciiKucuk(c));
  static constexpr std::array<std::string_view, 6> adlar{"con", "prn", "aux", "nul", "conin$", "conout$"};
  if (std::ranges::find(adlar, kucuk) != adlar.end()) return true;
  if (kucuk.size() < 4 || !(kucuk.starts_with("com") || kucuk.starts_with("lpt"))) return false;
  std::string_view const numara = std::string_view(kucuk).substr(3);
  if (numara.size() == 1) return numara[0] >= '0' && numara[0] <= '9';
  // Superscript one, two and three (U+00B9, U+00B2, U+00B3) count as digits here.
  return numara == "\xC2\xB9" || numara == "\xC2\xB2" || numara == "\xC2\xB3";
}

}  // namespace

std::string_view hacimAdi(std::string_view yol) { return yol.substr(0, hacimUzunlugu(yol)); }

std::string_view uzanti(std::string_view yol) {
  for (std::size_t i = yol.size(); i > 0 && !ayiriciMi(yol[i - 1]); --i) {
    if (yol[i - 1] == '.') return yol.substr(i - 1);
  }
  return {};
}

std::string tabanAdi(std::string_view yol) {
  if (yol.empty()) return ".";
  while (!yol.empty() && ayiriciMi(yol.back())) yol.remove_suffix(1);
  yol.remove_prefix(hacimUzunlugu(yol));
  std::size_t i = yol.size();
  while (i > 0 && !ayiriciMi(yol[i - 1])) --i;
  yol.remove_prefix(i);
  if (yol.empty()) return "\\";
  return std::string(yol);
}

std::string temizle(std::string_view yol) {
  std::size_t const hacimBoyu = hacimUzunlugu(yol);
  std::string hacim(yol.substr(0, hacimBoyu));
  for (char& c : hacim) {
    if (c == '/') c = '\\';
  }
  std::string_view const govde = yol.substr(hacimBoyu);
  if (govde.empty()) {
    bool const uncMi = hacimBoyu >= 2 && ayiriciMi(yol[0]) && ayiriciMi(yol[1]);
    return uncMi ? hacim : hacim + ".";
  }

  bool const kokluMu = ayiriciMi(govde.front());
  std::string cikti;
  cikti.reserve(govde.size());
  std::size_t r = 0;
  // `dur` is where a ".." may no longer remove anything: just after the root, or after the
  // leading ".." elements of a relative path.
  std::size_t dur = 0;
  if (kokluMu) {
    cikti += '\\';
    r = dur = 1;
  }
  std::size_t const n = govde.size();
  while (r < n) {
    if (ayiriciMi(govde[r])) {
      ++r;
    } else if (govde[r] == '.' && (r + 1 == n || ayiriciMi(govde[r + 1]))) {
      ++r;
    } else if (govde[r] == '.' && r + 1 < n && govde[r + 1] == '.' && (r + 2 == n || ayiriciMi(govde[r + 2]))) {
      r += 2;
      if (cikti.size() > dur) {
        std::size_t w = cikti.size() - 1;
        while (w > dur && cikti[w] != '\\') --w;
        cikti.resize(w);
      } else if (!kokluMu) {
        if (!cikti.empty()) cikti += '\\';
        cikti += "..";
        dur = cikti.size();
      }
    } else {
      if (cikti.size() != (kokluMu ? 1u : 0u)) cikti += '\\';
      std::size_t const son = ogeSonu(govde, r);
      cikti.append(govde.substr(r, son - r));
      r = son;
    }
  }
  if (cikti.empty()) cikti = ".";

  // Removing elements must not turn a relative path into one with a volume ("a\..\c:" would
  // become the drive-relative "c:"), so such a result keeps a leading ".\".
  if (hacimBoyu == 0 && hacimUzunlugu(cikti) != 0) cikti.insert(0, ".\\");
  return hacim + cikti;
}

std::string yolBirlestir(std::string_view bas, std::string_view son) {
  if (bas.empty()) return temizle(son);
  std::string birlesik(bas);
  birlesik += '\\';
  birlesik.append(son);
  return temizle(birlesik);
}

bool denetimKarakteriVarMi(std::string_view metin) {
  return std::ranges::any_of(metin, [](char c) {
    auto const b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

bool aygitYoluMu(std::string_view yol) {
  if (yol.size() >= 3 && (yol.size() == 3 || ayiriciMi(yol[3]))) {
    bool const aygitAlani = ayiriciMi(yol[0]) && ayiriciMi(yol[1]) && (yol[2] == '.' || yol[2] == '?');
    bool const ntAlani = ayiriciMi(yol[0]) && yol[1] == '?' && yol[2] == '?';
    if (aygitAlani || ntAlani) return true;
  }
  std::size_t bas = yol.find_last_of("\\/");
  if (bas == std::string_view::npos) {
    bas = (yol.size() >= 2 && yol[1] == ':') ? 2 : 0;
  } else {
    ++bas;
  }
  std::string_view ad = yol.substr(bas);
  ad = ad.substr(0, ad.find_first_of(".:"));
  while (!ad.empty() && (ad.back() == ' ' || ad.back() == '.')) ad.remove_suffix(1);
  return aygitAdiMi(ad);
}
