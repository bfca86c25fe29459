#pragma once

// What the upload route keeps between requests for the life of the server instance (across its
// restarts): the temporary files that running uploads own, and the answers of uploads sent with an
// idempotency key, so that a client that lost an answer can ask again without a second file.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

/// True when `anahtar` is an idempotency key: 8 to 64 characters of A-Z, a-z, 0-9, "-" and "_".
bool istekAnahtariMi(std::string_view anahtar);

/// What an upload under a key is to do.
enum class IstekDurumu {
  /// No write of this key is known (or the last one failed): write, then report with `bitti` or
  /// `unut`.
  yaz,
  /// The first write of this key is under way: ask again a little later.
  bekle,
  /// The first write succeeded: answer its answer, without writing.
  cevapla,
  /// The key was used for another drive or name.
  baskaYazma,
};

/// The uploads' keys with their drive, name and answer. Kept for `omur` after the answer, at most
/// `sinir` of them (the oldest answered forgotten first; one under way is never forgotten, as a
/// repeat waits for it). Safe from several threads.
class IstekHafizasi {
 public:
  using Saat = std::chrono::steady_clock;

  explicit IstekHafizasi(Saat::duration omur = std::chrono::minutes(10), std::size_t sinir = 1000);

  /// Looks the key up for an upload to `surucu` (upper case) under the name `ad` as asked; a key
  /// not known is recorded as under way. `cevap` gets the first write's answer for `cevapla`.
  IstekDurumu basla(std::string const& anahtar, std::string const& surucu, std::string const& ad, Saat::time_point simdi,
                    std::string& cevap);
  /// The write under `anahtar` answered `cevap` (the body of its 200).
  void bitti(std::string const& anahtar, std::string cevap, Saat::time_point simdi);
  /// The write under `anahtar` failed or broke off: a repeat writes anew.
  void unut(std::string const& anahtar);
  /// How many keys are remembered.
  std::size_t boyut() const;

 private:
  struct Kayit {
    std::string Surucu, Ad, Cevap;
    bool Bitti = false;
    Saat::time_point Zaman;
    std::uint64_t Sira = 0;
  };
  // Forgets the answers older than `omur_`.
  void budaLocked(Saat::time_point simdi);
  // Makes room for one more key under `sinir_`.
  void yerAcLocked();

  Saat::duration const omur_;
  std::size_t const sinir_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Kayit> kayitlar_;
  std::uint64_t sira_ = 0;
};

/// The temporary files of the uploads under way, by path. Safe from several threads.
class GeciciDosyalar {
 public:
  /// `yol` belongs to an upload from now on.
  void ekle(std::string const& yol);
  /// `yol` no longer belongs to an upload.
  void cikar(std::string const& yol);
  /// True when an upload under way owns `yol`.
  bool sahipliMi(std::string const& yol) const;

 private:
  mutable std::mutex mu_;
  std::multiset<std::string> yollar_;
};

/// What the upload route shares across generations.
struct YuklemeKayitlari {
  IstekHafizasi Istekler;
  GeciciDosyalar Geciciler;
};
