#pragma once

// The reply writer of a connection.

#include "http/baglanti_siniri.hpp"
#include "http/tamamlama.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/field.hpp>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class HazirBasliklar;

/// The header fields of a reply, kept as the text they are sent as ("Name: value" and CRLF each) in
/// a buffer the connection keeps from reply to reply: setting a field costs no allocation, and
/// sending them no copy. Names compare without regard to case. Once the header went out the text
/// stays as it is, since a write may still be reading it: a change then is a mistake of the
/// caller's, stopped by an assertion in debug builds and ignored in release builds.
class Basliklar {
 public:
  /// Starts with no field; `metin` is emptied.
  explicit Basliklar(std::string& metin);

  /// Sets the field: every earlier one of the name goes, the new one comes last.
  void set(http::field ad, std::string_view deger);
  void set(std::string_view ad, std::string_view deger);
  /// Adds the field after the others, leaving any earlier one of the name.
  void insert(http::field ad, std::string_view deger);
  void insert(std::string_view ad, std::string_view deger);
  /// Adds the prepared fields after the others, as one copy of their text.
  void insert(HazirBasliklar const& hazir);
  /// Sets the prepared fields: every earlier one of their names goes, they come last.
  void set(HazirBasliklar const& hazir);
  /// Removes every field of the name.
  void erase(http::field ad);
  void erase(std::string_view ad);
  /// The value of the first field of the name; none when there is none.
  std::optional<std::string_view> deger(http::field ad) const;

  /// The fields' text.
  std::string_view metin() const { return metin_; }
  /// Ends the changes: the text is being sent.
  void kilitle() { kilitli_ = true; }

 private:
  /// False once the text is being sent; a change then asserts in debug builds.
  [[nodiscard]] bool degisebilirMi() const;
  void ekle(http::field tur, std::string_view ad, std::string_view deger);
  void sil(http::field tur, std::string_view ad);

  std::string& metin_;
  // Which names are in the text, by Beast's list of known names (a name not in it counts under
  // `field::unknown`): a reply sets a handful of fields and looks up fewer, and most of those
  // calls are answered here without reading the text.
  std::bitset<512> var_;
  bool kilitli_ = false;
};

/// Fields made once and added to many replies as one copy of their text: the fields every reply
/// of a generation carries, say.
class HazirBasliklar {
 public:
  void insert(http::field ad, std::string_view deger);
  void insert(std::string_view ad, std::string_view deger);

 private:
  friend class Basliklar;
  std::string metin_;
  std::bitset<512> var_;
};

/// The response writer: headers are gathered first, then the reply goes out either whole
/// (`gonder`) or as a stream of pieces (`baslat`, `yaz`, `bitir`). Write failures are returned
/// and leave the writer broken; the connection is then closed. A second start of the same reply
/// fails with `asio::error::already_started`, a piece sent before the start or after the end or
/// a failure with `asio::error::not_connected`. Each call takes effect when made, its write when
/// awaited.
///
/// The header is written out by the writer itself, from the fields' text in `baslikTamponu` (a
/// buffer the connection keeps from reply to reply), and leaves in the same write as the first
/// bytes of the body.
class Yanit {
 public:
  /// `uye` counts the bytes written and the time spent waiting for the client to take them.
  Yanit(TcpAkimi& akim, bool headMi, bool baglantiKalsin, std::string& baslikTamponu,
        BaglantiSiniri::Uye* uye = nullptr);

  /// Headers of the reply, to be changed only until the header went out (see `Basliklar`).
  Basliklar& basliklar() { return basliklar_; }
  /// Sends the whole reply with a "Content-Length".
  Beklenen<error_code> gonder(unsigned durum, std::string_view govde);
  /// Starts a streamed reply: with the "Content-Length" when `uzunluk` is given, otherwise
  /// chunked. The header leaves with the first piece (or with the end), so that a short reply
  /// costs one write.
  error_code baslat(unsigned durum, std::optional<std::uint64_t> uzunluk = std::nullopt);
  /// Sends one piece of a streamed reply; with `sonMu` the reply ends with it, in the same write.
  Beklenen<error_code> yaz(asio::const_buffer parca, bool sonMu = false);
  /// Ends a streamed reply.
  Beklenen<error_code> bitir();
  /// Sends the header of a started reply if it has not gone out yet: a reply whose body breaks
  /// off before its first piece still shows its status.
  Beklenen<error_code> basligiGonder();

  /// The connection, for a body that the system sends straight from a file: only once the header
  /// went out, and nothing else writes meanwhile; such a body's bytes are told with `gonderildi`,
  /// and a wait for room goes through `odaBekle`. `bitir` then ends the reply.
  TcpAkimi& akim() { return akim_; }
  /// Counts `n` bytes of the body that went out past the writer.
  void gonderildi(std::size_t n) {
    if (uye_) uye_->yazildi(n);
  }
  /// Waits until the connection can take more bytes.
  Beklenen<error_code> odaBekle();

  /// True once the reply was started or sent whole; its header may still be waiting.
  bool basladiMi() const { return basladi_; }
  /// True once the whole reply went out.
  bool bittiMi() const { return bitti_; }
  /// True when the connection may serve another request after this reply: the reply went out
  /// whole and its "Connection" field does not say "close".
  bool baglantiKalsinMi() const;
  /// The status sent, for tests and logs.
  unsigned durum() const { return durum_; }

 private:
  // What one write carries: the status line and the fields if they have not gone out, a chunk's
  // size line, the bytes, and what ends the chunk or the body.
  using Parcalar = std::array<asio::const_buffer, 5>;

  /// Sets "Content-Length" (and no "Transfer-Encoding").
  void uzunlukYaz(std::uint64_t uzunluk);
  /// Fills the first two of `parcalar` with the header, once; they stay empty after that.
  void basligiKoy(Parcalar& parcalar);
  /// Where every write ends: sends the non-empty ones of `parcalar`, then marks the writer broken
  /// after a failure, finished after the last write (`sonMu`). What the socket takes without
  /// waiting is written at once (a usual reply fits: one system call, no trip through the event
  /// loop); only the rest waits for room, in a coroutine of its own. The public calls are no
  /// coroutines: they check and prepare when called and hand over this one, so that a write costs
  /// one coroutine whichever call made it.
  Beklenen<error_code> yolla(Parcalar parcalar, bool sonMu);

  TcpAkimi& akim_;
  BaglantiSiniri::Uye* uye_;
  bool headMi_;
  std::string& baslikMetni_;
  Basliklar basliklar_;
  unsigned durum_ = 200;
  // "HTTP/1.1", the code, the reason (the longest known has 31 characters) and CRLF.
  std::array<char, 64> durumSatiri_{};
  // The size line of a chunk: up to 16 hex digits and CRLF.
  std::array<char, 18> parcaBasi_{};
  bool parcali_ = false;
  bool basladi_ = false;
  bool baslikGitti_ = false;
  bool bitti_ = false;
  bool bozuk_ = false;
};
