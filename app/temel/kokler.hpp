#pragma once

// What may be served: the allowed extensions, and the root folders a path must lie below, by its
// text and, once the file is open, by its final path.

#include "temel/son_yol.hpp"

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// File extensions that may be served, in lower case with their leading dot.
inline constexpr std::array<std::string_view, 3> izinliUzantilar{".nc", ".txt", ".gcode"};

/// The texts of the 403 replies to a path refused by its extension and by its folder.
inline constexpr std::string_view turReddi = "izinli olmayan dosya türü";
inline constexpr std::string_view klasorReddi = "izinli klasör dışında";

/// The prefix of each of `kokler` that a path below it begins with: the root cleaned, trailing
/// separators stripped, lower-cased, plus one "\".
std::vector<std::string> kokOnekleri(std::vector<std::string> const& kokler);

/// True when the cleaned path `yol` begins, without regard to case, with one of `onekler` (made by
/// `kokOnekleri`). An empty list admits nothing.
bool onekIzinliMi(std::string_view yol, std::vector<std::string> const& onekler);

/// True when the cleaned path `yol` lies below one of `kokler`, as `onekIzinliMi` tells.
bool kokIzinliMi(std::string_view yol, std::vector<std::string> const& kokler);

/// What the final path of an opened file says about serving it: nothing when its last name has an
/// allowed extension and it lies below one of `kokSonYollari` (the roots' own final paths) by
/// `kural`; else the text of the 403 reply, `turReddi` or `klasorReddi` (the extension is looked
/// at first, as for the path asked for).
std::optional<std::string_view> sonYolReddi(std::string_view sonYol, std::vector<std::string> const& kokSonYollari,
                                            AdKurali const& kural);

/// The final paths of one generation's roots, each found when a file is first delivered through it
/// and kept for the generation. A request resolves the roots whose text admitted the path it asked
/// for (its file has just opened through them, so they answer); the other roots are asked only when
/// an opened file lies below no root found so far, at most once per `yenidenDene` each and by one
/// request at a time, so that a root that hangs (a network share that is gone) holds at most one
/// thread of the pool. A root that cannot be resolved admits nothing, until a later try finds it:
/// a share or a stick that comes after the start serves without a restart. A file still refused
/// then has every root resolved again before the answer (a drive letter may lead elsewhere now), at
/// most once per `yenidenDene`. Safe to use from several threads; a call may block on the file
/// system, so it runs on the pool.
class KokSonYollari {
 public:
  /// Gives a root's final path, or nothing when it cannot be resolved.
  using Cozucu = std::function<std::optional<std::string>(std::string const& kok)>;

  KokSonYollari(std::vector<std::string> kokler, Cozucu cozucu, AdKurali kural,
                std::chrono::steady_clock::duration yenidenDene = std::chrono::seconds(1));

  /// `sonYolReddi` of `sonYol`, the final path of the file opened for the cleaned path `yol`, over
  /// the roots' final paths.
  std::optional<std::string_view> reddi(std::string_view sonYol, std::string_view yol);

 private:
  struct Kok {
    std::string Onek;
    std::optional<std::string> SonYol;
    bool Denendi = false;
    bool Cozuluyor = false;
    std::chrono::steady_clock::time_point SonDeneme;
  };

  void coz(std::vector<std::size_t> const& hangileri);
  std::vector<std::string> bilinenler();

  std::vector<std::string> const kokler_;
  Cozucu const cozucu_;
  AdKurali const kural_;
  std::chrono::steady_clock::duration const yenidenDene_;
  std::mutex mu_;
  std::vector<Kok> durum_;
  /// The last time every root was resolved again after a refusal, and whether one does it now.
  std::chrono::steady_clock::time_point sonYenileme_;
  bool yenilendi_ = false;
  bool yenileniyor_ = false;
};

/// A resolver for `KokSonYollari` over `coz` (a root's final path, or the system's failure). A root
/// that cannot be resolved admits no file, so its failure is logged, once per root for the life of
/// the resolver (it is tried again while it fails): "kök klasör denetlenemiyor, altındaki dosyalar
/// verilmiyor: ", the root, ": " and `hataMetni` of the failure. Safe from several threads.
KokSonYollari::Cozucu logluKokCozucusu(
    std::function<boost::system::result<std::string>(std::string const& kok)> coz,
    std::function<std::string(boost::system::error_code)> hataMetni);
