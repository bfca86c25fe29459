#pragma once

// The removable-drive routes below "/usb": listing drives and their programs, writing an uploaded
// program into a drive's root folder and deleting programs there.

#include "http/http_sunucu.hpp"

#include <boost/system/error_code.hpp>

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

/// True when the drive `surucu` ("E:") is of the removable type. Blocks: call on the pool.
bool cikarilabilirMi(std::string const& surucu);

/// The removable drives whose root folder answers a status query, upper case, in letter order.
/// Blocks: call on the pool.
std::vector<std::string> cikarilabilirSurucular();

/// True when `surucu` matches `surucuRegex` and the drive is removable (with or without a
/// medium). Blocks: call on the pool.
bool usbSurucuGecerli(std::string const& surucu);

/// Sends `json` (one compact JSON value) as the JSON reply with status 200; write failures are
/// ignored.
asio::awaitable<void> jsonYaz(Yanit& yanit, std::string json);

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

/// Answers the request when its path and method are one of the drive routes and returns true;
/// otherwise writes nothing and returns false.
asio::awaitable<bool> usbIslemi(Istek& istek, Yanit& yanit);
