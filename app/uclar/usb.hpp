#pragma once

// Drives and the removable-drive routes below "/usb": listing drives and their programs, writing
// an uploaded program into a drive's root folder and deleting programs there.

#include "http/istek.hpp"
#include "http/yanit.hpp"

#include <boost/system/error_code.hpp>

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The drive-name pattern "^[A-Za-z]:$": one ASCII letter and a colon, nothing after it.
struct SurucuDeseni {
  /// True when the whole of `metin` is a drive name.
  bool eslesirMi(std::string_view metin) const;
};

/// The drive-name pattern shared by every request; only read.
inline constexpr SurucuDeseni surucuRegex{};

struct Nesil;

/// True when the drive `surucu` ("E:") is of the removable type. Blocks: call on the pool.
bool cikarilabilirMi(std::string const& surucu);

/// The removable drives whose root folder answers a status query, upper case, in letter order.
/// Blocks: call on the pool.
std::vector<std::string> cikarilabilirSurucular();

/// True when `surucu` matches `surucuRegex` and the drive is removable (with or without a
/// medium). Blocks: call on the pool.
bool usbSurucuGecerli(std::string const& surucu);

/// What GET "/usb/bilgi" tells of one removable drive with a medium.
struct SurucuBilgisi {
  /// "E:"
  std::string Surucu;
  std::string Etiket;
  std::uint32_t SeriNo = 0;
  std::string DosyaSistemi;
  std::uint64_t Bos = 0;
  std::uint64_t Toplam = 0;
};

/// The removable drives with a medium, in letter order, with what their volumes say of
/// themselves; a drive whose volume or space cannot be read is left out. Blocks: call on the pool.
std::vector<SurucuBilgisi> surucuBilgileri();

/// The body of a deletion request.
struct silmeIstegi {
  std::string Surucu;
  std::optional<std::vector<std::string>> Dosyalar;
};

/// Decodes the first JSON value of a deletion body over `istek` (what follows it is ignored);
/// fails on an empty body, malformed JSON or a value of the wrong kind.
boost::system::error_code silmeIstegiCoz(std::string_view govde, silmeIstegi& istek);

/// The result for one name of a deletion request.
struct sonuc {
  std::string Name;
  bool Ok = false;
  std::string Hata;
};

/// JSON forms of the route answers: drive names (null when absent), deletion results.
std::string jsonMetni(std::optional<std::vector<std::string>> const& suruculer);
std::string jsonMetni(std::vector<sonuc> const& sonuclar);
/// JSON form of GET "/usb/bilgi": the serial number as "1A2B-3C4D", the space as numbers of bytes.
std::string jsonMetni(std::vector<SurucuBilgisi> const& bilgiler);

/// GET "/usb": the removable drives with a medium, as a JSON list (null when there is none).
Beklenen<void> suruculeriListele(Nesil& nesil, Istek& istek, Yanit& yanit);

/// GET "/usb/bilgi": label, serial number, file system and space of each removable drive with a
/// medium, as a JSON list ([] when there is none).
Beklenen<void> surucuBilgileriniListele(Nesil& nesil, Istek& istek, Yanit& yanit);

/// GET "/usb/nc?surucu=E:": the ".nc" programs in the drive's root folder with their sizes.
Beklenen<void> programlariListele(Nesil& nesil, Istek& istek, Yanit& yanit);

/// POST "/usb/yaz?surucu=E:&ad=NAME[&uzerineYaz=1]": writes the body as a program into the drive's
/// root folder, under a free numbered name unless it is to replace one.
Beklenen<void> programYaz(Nesil& nesil, Istek& istek, Yanit& yanit);

/// POST "/usb/sil" with {"surucu": "E:", "dosyalar": [...]}: deletes programs from the drive's root.
Beklenen<void> programlariSil(Nesil& nesil, Istek& istek, Yanit& yanit);

/// Any other path below "/usb", or a drive route asked with another method: 404 "bilinmeyen uç".
Beklenen<void> usbIslemi(Nesil& nesil, Istek& istek, Yanit& yanit);
