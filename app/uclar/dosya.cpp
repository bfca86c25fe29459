#include "uclar/dosya.hpp"

#include "platform/dosya_okuma.hpp"
#include "http/is_havuzu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "uclar/nesil.hpp"
#include "platform/platform.hpp"
#include "temel/kokler.hpp"
#include "temel/unicode.hpp"
#include "temel/winyol.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace {

constexpr std::size_t parcaBoyu = 64 * 1024;

// What the pool found when it opened the file: the handle, its size and its first piece, or the
// reply to give.
struct Acilis {
  std::optional<platform::OkunanDosya> Dosya;
  std::uint64_t Boyut = 0;
  // The buffer for the whole copy, the first piece already in it: as large as the file, up to a
  // piece.
  std::unique_ptr<char[]> Tampon;
  std::size_t TamponBoyu = 0;
  std::size_t IlkOkunan = 0;
  bool OkumaHatasi = false;
  unsigned HataDurumu = 0;
  std::string_view HataMesaji;
};

// Opening, the status, the final path's check and the first read are one job: a file up to a piece
// costs one trip to the pool.
Acilis dosyaAc(std::string const& yol, KokSonYollari& sonYollar) {
  Acilis a;
  auto dosya = platform::OkunanDosya::ac(yol);
  if (!dosya) {
    a.HataDurumu = 404;
    a.HataMesaji = "dosya açılamadı";
    return a;
  }
  auto durum = dosya->dosyaDurumu();
  // Only an ordinary disk file is read: a folder, a pipe or a device is refused before any read.
  if (!durum || !durum->DiskDosyasiMi) {
    a.HataDurumu = 400;
    a.HataMesaji = "geçersiz dosya";
    return a;
  }
  // What was opened may lie elsewhere than what was asked for: a link or junction inside a root
  // leads out of it, a short name hides the long name's extension, and the root test's case rule
  // is not the file system's. A path the system cannot give is not shown to lie below a root.
  auto sonYol = dosya->sonYol();
  auto const ret = sonYol ? sonYollar.reddi(*sonYol, yol) : std::optional<std::string_view>(klasorReddi);
  if (ret) {
    a.HataDurumu = 403;
    a.HataMesaji = *ret;
    return a;
  }
  a.Boyut = durum->Boyut;
  a.TamponBoyu = static_cast<std::size_t>(std::min<std::uint64_t>(a.Boyut, parcaBoyu));
  if (a.TamponBoyu > 0) {
    a.Tampon = std::make_unique_for_overwrite<char[]>(a.TamponBoyu);
    auto okunan = dosya->oku(std::span<char>(a.Tampon.get(), a.TamponBoyu));
    a.OkumaHatasi = !okunan;
    if (okunan) a.IlkOkunan = *okunan;
  }
  a.Dosya.emplace(std::move(*dosya));
  return a;
}

// What one job of sending from the file to the socket did.
struct Gonderim {
  std::uint64_t Gonderilen = 0;
  error_code HataKodu;
  bool DosyaBitti = false;
};

// Bytes one job sends at most before it hands the connection back to the network thread.
constexpr std::uint64_t isBasinaAzami = 16 * 1024 * 1024;

// Sends `uzunluk` bytes of the file from `konum` to the connection by the system's own call. Jobs
// on the pool send what the socket's buffer takes (the file may have to be read from a slow
// disk); the network thread waits for room in between. True when every byte went out.
Beklenen<bool> sistemleGonder(IsHavuzu& havuz, Yanit& yanit, platform::OkunanDosya& dosya,
                              platform::SoketKopyasi& soket, std::uint64_t konum, std::uint64_t uzunluk) {
  while (uzunluk > 0) {
    std::uint64_t const bu = std::min(uzunluk, isBasinaAzami);
    Gonderim g = co_await havuzda(havuz, [&dosya, &soket, konum, bu] {
      Gonderim g;
      while (g.Gonderilen < bu) {
        auto n = dosya.sokete(soket, konum + g.Gonderilen, static_cast<std::size_t>(bu - g.Gonderilen));
        if (!n) {
          g.HataKodu = n.error();
          break;
        }
        if (*n == 0) {
          g.DosyaBitti = true;
          break;
        }
        g.Gonderilen += *n;
      }
      return g;
    });
    yanit.gonderildi(static_cast<std::size_t>(g.Gonderilen));
    konum += g.Gonderilen;
    uzunluk -= g.Gonderilen;
    // A file that shrank meanwhile, or a failure, leaves the reply short.
    if (g.DosyaBitti) co_return false;
    if (g.HataKodu == asio::error::would_block) {
      if (co_await yanit.odaBekle()) co_return false;
    } else if (g.HataKodu) {
      co_return false;
    }
  }
  co_return true;
}

// The status and text of the reply that refuses a path by its text alone, before anything is
// opened: `istenen` as asked for, `yol` cleaned.
struct YolReddi {
  unsigned Durum;
  std::string_view Metin;
};

std::optional<YolReddi> yolReddi(std::string_view istenen, std::string_view yol,
                                 std::vector<std::string> const& kokOnekleri) {
  // A NUL would end the path at the system call, after the checks below had read past it.
  if (denetimKarakteriVarMi(istenen)) return YolReddi{403, turReddi};
  std::string const tur = kucukHarfeCevir(uzanti(yol));
  if (std::ranges::find(izinliUzantilar, tur) == izinliUzantilar.end()) return YolReddi{403, turReddi};
  if (!onekIzinliMi(yol, kokOnekleri)) return YolReddi{403, klasorReddi};
  // Checked before opening: on Windows the open itself already reaches the device.
  if (aygitYoluMu(yol)) return YolReddi{400, "geçersiz dosya"};
  return std::nullopt;
}

}  // namespace

Beklenen<void> dosyaSun(Nesil& nesil, Istek& istek, Yanit& yanit) {
  std::string const istenen = ilkDeger(istek.sorgu(), "yol");
  std::string const yol = temizle(istenen);
  if (auto const ret = yolReddi(istenen, yol, nesil.KokOnekleri)) {
    co_await duzHataYaz(yanit, ret->Durum, ret->Metin);
    co_return;
  }

  // Captures stay references: the frame outlives each awaited job, and GCC 12 mishandles
  // captured objects with destructors that are temporaries of a co_await expression.
  Acilis acilis = co_await havuzda(nesil.Havuz, [&yol, &nesil] { return dosyaAc(yol, nesil.SonYollar); });
  if (!acilis.Dosya) {
    co_await duzHataYaz(yanit, acilis.HataDurumu, acilis.HataMesaji);
    co_return;
  }
  platform::OkunanDosya& dosya = *acilis.Dosya;

  auto& b = yanit.basliklar();
  b.set(http::field::content_type, "text/plain; charset=utf-8");
  b.set(http::field::cache_control, "no-store");
  if (!acilis.OkumaHatasi && acilis.IlkOkunan == acilis.Boyut) {
    co_await yanit.gonder(200, std::string_view(acilis.Tampon.get(), acilis.IlkOkunan));
    co_return;
  }
  yanit.baslat(200, acilis.Boyut);

  // One buffer suffices: each piece is written out before the next is read into it.
  std::span<char> const tampon(acilis.Tampon.get(), acilis.TamponBoyu);
  std::uint64_t kalan = acilis.Boyut;
  if (acilis.OkumaHatasi) co_return;
  platform::result<std::size_t> okunan = acilis.IlkOkunan;
  for (bool ilk = true;; ilk = false) {
    // A failure, or a file that shrank meanwhile, leaves the reply short: the server then closes
    // the connection, which tells the client the body is incomplete.
    if (!okunan || *okunan == 0) co_return;
    kalan -= *okunan;
    if (co_await yanit.yaz(asio::buffer(tampon.data(), *okunan), kalan == 0)) co_return;
    if (kalan == 0) co_return;
    // After the first piece (which took the header along), the system sends the rest where it can.
    if (ilk) {
      auto soket = platform::SoketKopyasi::al(yanit.akim().socket());
      if (soket) {
        if (co_await sistemleGonder(nesil.Havuz, yanit, dosya, *soket, acilis.Boyut - kalan, kalan))
          co_await yanit.bitir();
        co_return;
      }
    }
    // The size was announced, so a file that grew meanwhile is cut at it.
    std::span<char> const hedef = tampon.first(static_cast<std::size_t>(std::min<std::uint64_t>(kalan, tampon.size())));
    okunan = co_await havuzda(nesil.Havuz, [&dosya, hedef] { return dosya.oku(hedef); });
  }
}
