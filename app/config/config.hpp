#pragma once

// The settings record and its file "file-server.json" in the user's "Senvar" folder.

#include "temel/json_oku.hpp"

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JsonYazici;

/// Everything the user can configure. A record is copied whole wherever it goes.
struct Config {
  std::string Dinle;
  std::string Everything;
  std::string IzinliKoken;
  /// Root folders; absent (written as null) differs from empty ([]) only in its JSON form.
  std::optional<std::vector<std::string>> Kokler;
  bool WindowsAcilis = false;

  bool operator==(Config const&) const = default;
};

/// A fresh record holding the defaults.
Config varsayilanConfig();

/// The allowed origin of the defaults, a constant of the build (SENVAR_IZINLI_KOKEN).
std::string varsayilanIzinliKoken();

/// The settings file's full path; fails with "%AppData% is not defined" when AppData is empty or unset.
boost::system::result<std::string> configYolu();

/// What reading the settings file gave: a usable record (the defaults whenever `HataKodu` is set or
/// `varMi` is false), whether there is a file to respect, and the failure.
struct ConfigOkuma {
  Config Cfg;
  bool varMi = false;
  boost::system::error_code HataKodu;
};

/// Reads the settings file.
ConfigOkuma configOku();

/// Removes what writes of the settings file left when the process was killed during one. Call at
/// start, before any save can run.
void configArtiklariniSil();

/// Writes the record as the settings file, creating its folder; the old file is replaced only
/// once the new one is wholly on the disk.
boost::system::error_code configYaz(Config const& cfg);

/// Writes the record's members in file order under their JSON keys.
void configJsonaYaz(JsonYazici& yazici, Config const& cfg);

/// The file form: indented JSON with two blanks, no final line feed.
std::string configMetni(Config const& cfg);

/// The record's five members as JSON fields, in file order under their keys, each read into `cfg`:
/// the one mapping that the settings file and a save's body are decoded with.
std::array<JsonAlani, 5> configAlanlari(Config& cfg);

/// Decodes a settings document over `cfg` (exactly one JSON value; see the reading rules).
boost::system::error_code configCoz(std::string_view metin, Config& cfg);
