/*
 * Builds a reply's header as text and sends header and body in as few writes as it can. Field
 * changes edit one string owned by the connection, and a bitset of names spares many searches of
 * it. The sending calls check the reply's state, fill five buffer places in wire order and hand
 * them to `yolla`, which writes them and marks the reply finished or broken. The buffers point
 * into the writer's members and the caller's bytes, so both must outlive the awaited write, and
 * one write must end before the next begins.
 */
#include "http/yanit.hpp"

#include <boost/asio/error.hpp>
#include <boost/assert.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <charconv>
#include <tuple>

Basliklar::Basliklar(std::string& metin) : metin_(metin) { metin_.clear(); }

namespace {

// Field numbers index the 512 places of `var_`, and `set` and `test` throw past the end.
static_assert(static_cast<std::size_t>(http::field::xref) < 512, "Beast's list of field names grew");

// Whether the field line at `i` of the fields' text has the name `ad`.
bool adiMi(std::string_view metin, std::size_t i, std::string_view ad) {
  // The colon must follow directly, so "Content" does not match "Content-Length: 5". The size test
  // comes first and keeps both the index and the `substr` in range.
  return metin.size() > i + ad.size() && metin[i + ad.size()] == ':' && beast::iequals(metin.substr(i, ad.size()), ad);
}

// Appends the field line "ad: deger\r\n": one growth of the text, then its four pieces copied in.
void satirEkle(std::string& metin, std::string_view ad, std::string_view deger) {
  std::size_t const once = metin.size();
  // The 4 is for the colon, the space and CRLF: "Age" with "5" adds 8 bytes. The resize may move
  // the text, so `ad` and `deger` must not be views into it.
  metin.resize(once + ad.size() + deger.size() + 4);
  char* p = metin.data() + once;
  p = std::copy(ad.begin(), ad.end(), p);
  *p++ = ':';
  *p++ = ' ';
  p = std::copy(deger.begin(), deger.end(), p);
  *p++ = '\r';
  *p = '\n';
}

// Where the field line after the one at `i` begins.
std::size_t sonrakiSatir(std::string_view metin, std::size_t i) { return metin.find('\n', i) + 1; }

}  // namespace

bool Basliklar::degisebilirMi() const {
  BOOST_ASSERT_MSG(!kilitli_, "a field of a reply changed after its header went out");
  return !kilitli_;
}

void Basliklar::ekle(http::field tur, std::string_view ad, std::string_view deger) {
  if (!degisebilirMi()) return;
  var_.set(static_cast<std::size_t>(tur));
  satirEkle(metin_, ad, deger);
}

void Basliklar::insert(HazirBasliklar const& hazir) {
  if (!degisebilirMi()) return;
  // The names must be marked along with the text, or later lookups and removals would skip these
  // fields.
  var_ |= hazir.var_;
  metin_.append(hazir.metin_);
}

void Basliklar::set(HazirBasliklar const& hazir) {
  if (!degisebilirMi()) return;
  // Usually none of the names is here yet: then the text is only added.
  if ((var_ & hazir.var_).any()) {
    std::string_view const m = hazir.metin_;
    for (std::size_t i = 0; i < m.size(); i = sonrakiSatir(m, i)) {
      std::string_view const ad = m.substr(i, m.find(':', i) - i);
      // All removals come before the insert, so a name that the prepared fields hold twice keeps
      // both of its lines.
      sil(http::string_to_field(ad), ad);
    }
  }
  insert(hazir);
}

void HazirBasliklar::insert(http::field ad, std::string_view deger) {
  var_.set(static_cast<std::size_t>(ad));
  satirEkle(metin_, http::to_string(ad), deger);
}

void HazirBasliklar::insert(std::string_view ad, std::string_view deger) {
  var_.set(static_cast<std::size_t>(http::string_to_field(ad)));
  satirEkle(metin_, ad, deger);
}

void Basliklar::sil(http::field tur, std::string_view ad) {
  if (!degisebilirMi() || !var_.test(static_cast<std::size_t>(tur))) return;
  // A name outside Beast's list is looked for whenever one such is in the text.
  if (tur != http::field::unknown) var_.reset(static_cast<std::size_t>(tur));
  for (std::size_t i = 0; i < metin_.size();) {
    std::size_t const son = sonrakiSatir(metin_, i);
    if (adiMi(metin_, i, ad)) {
      // The next line moves down to `i`, so `i` stays where it is and repeated fields are all
      // found.
      metin_.erase(i, son - i);
    } else {
      i = son;
    }
  }
}

void Basliklar::set(http::field ad, std::string_view deger) {
  std::string_view const adi = http::to_string(ad);
  // Removal must come first, as it would otherwise take the new line too.
  sil(ad, adi);
  ekle(ad, adi, deger);
}

void Basliklar::set(std::string_view ad, std::string_view deger) {
  // The number only serves the bitset; the line is written with the name as the caller spelled it.
  http::field const tur = http::string_to_field(ad);
  sil(tur, ad);
  ekle(tur, ad, deger);
}

void Basliklar::insert(http::field ad, std::string_view deger) { ekle(ad, http::to_string(ad), deger); }

void Basliklar::insert(std::string_view ad, std::string_view deger) { ekle(http::string_to_field(ad), ad, deger); }

void Basliklar::erase(http::field ad) { sil(ad, http::to_string(ad)); }

void Basliklar::erase(std::string_view ad) { sil(http::string_to_field(ad), ad); }

// The view points into the fields' text and holds only until the next change to it.
std::optional<std::string_view> Basliklar::deger(http::field ad) const {
  if (!var_.test(static_cast<std::size_t>(ad))) return std::nullopt;
  std::string_view const aranan = http::to_string(ad);
  std::string_view const m = metin_;
  for (std::size_t i = 0; i < m.size(); i = sonrakiSatir(m, i)) {
    if (adiMi(m, i, aranan)) {
      // Skips the name, the colon and the space that `satirEkle` wrote; the value then runs up to
      // the '\r'.
      std::size_t const basi = i + aranan.size() + 2;
      return m.substr(basi, m.find('\r', basi) - basi);
    }
  }
  return std::nullopt;
}

Yanit::Yanit(TcpAkimi& akim, bool headMi, bool baglantiKalsin, std::string& baslikTamponu, BaglantiSiniri::Uye* uye)
    : akim_(akim), uye_(uye), headMi_(headMi), baslikMetni_(baslikTamponu), basliklar_(baslikTamponu) {
  if (!baglantiKalsin) basliklar_.set(http::field::connection, "close");
}

bool Yanit::baglantiKalsinMi() const {
  // An unfinished or broken reply leaves the client unable to tell where the next one would begin.
  if (!bitti_ || bozuk_) return false;
  auto const baglanti = basliklar_.deger(http::field::connection);
  if (!baglanti) return true;
  // The field may list several options: in "keep-alive, Close" the second one matches, whatever
  // its case.
  for (auto const& secenek : http::token_list{*baglanti}) {
    if (beast::iequals(secenek, "close")) return false;
  }
  return true;
}

namespace {

constexpr std::string_view satirSonu = "\r\n";
constexpr std::string_view sonParca = "0\r\n\r\n";
constexpr std::string_view satirSonuVeSonParca = "\r\n0\r\n\r\n";

// Writes the rest of the buffers, from `yazilan` on, through the event loop. The wait is the
// client's: the connection's phase says so, for the deadline of a reply that stops moving.
Beklenen<error_code> kalaniYaz(TcpAkimi& akim, BaglantiSiniri::Uye* uye, std::array<asio::const_buffer, 5> parcalar,
                               std::size_t yazilan) {
  beast::buffers_suffix<std::array<asio::const_buffer, 5>> kalan(parcalar);
  // Drops what already went out, across buffer borders: with pieces of 17 and 40 bytes and 20
  // written, the rest starts at byte 3 of the second.
  kalan.consume(yazilan);
  if (uye) uye->evre(Evre::gonderim);
  auto [hata, n] = co_await asio::async_write(akim, kalan, hatayla);
  if (uye) {
    // Counts only this write's bytes, also when it failed midway; `yolla` has counted the earlier
    // ones.
    uye->yazildi(n);
    uye->evre(Evre::isleniyor);
  }
  co_return hata;
}

// The answer of a call that writes nothing.
Beklenen<error_code> hemen(error_code hata) { co_return hata; }

}  // namespace

void Yanit::basligiKoy(Parcalar& parcalar) {
  if (baslikGitti_) return;
  baslikGitti_ = true;
  auto& satir = durumSatiri_;
  constexpr std::string_view surum = "HTTP/1.1 ";
  char* p = std::copy(surum.begin(), surum.end(), satir.data());
  p = std::to_chars(p, p + 10, durum_).ptr;
  *p++ = ' ';
  std::string_view const neden = http::obsolete_reason(http::int_to_status(durum_));
  // A reason too long for the array is cut, always leaving two bytes for CRLF.
  p = std::copy_n(neden.begin(), std::min<std::size_t>(neden.size(), satir.end() - p - 2), p);
  *p++ = '\r';
  *p++ = '\n';
  parcalar[0] = asio::buffer(satir.data(), static_cast<std::size_t>(p - satir.data()));
  // The fields' text is final now: the blank line that ends the header is added to it.
  baslikMetni_.append(satirSonu);
  // Locking follows the last append, because `parcalar[1]` points at this text and a later change
  // could move it during the write.
  basliklar_.kilitle();
  parcalar[1] = asio::buffer(baslikMetni_);
}

// `parcalar` is taken by value because the public calls return before this coroutine runs, when
// their own arrays are gone.
Beklenen<error_code> Yanit::yolla(Parcalar parcalar, bool sonMu) {
  error_code hata;
  std::size_t const toplam = asio::buffer_size(parcalar);
  if (toplam > 0) {
    // The socket must be in non-blocking mode, or a full send buffer would hold up the network
    // thread here.
    std::size_t const yazilan = akim_.socket().write_some(parcalar, hata);
    gonderildi(yazilan);
    // Waiting for room is no failure: the rest goes out when there is room.
    if (hata == asio::error::would_block || hata == asio::error::try_again) hata = {};
    if (!hata && yazilan < toplam) hata = co_await kalaniYaz(akim_, uye_, parcalar, yazilan);
  }
  if (hata) {
    bozuk_ = true;
  } else if (sonMu) {
    bitti_ = true;
  }
  co_return hata;
}

Beklenen<error_code> Yanit::gonder(unsigned durum, std::string_view govde) {
  if (basladi_) return hemen(asio::error::already_started);
  basladi_ = true;
  durum_ = durum;
  // A HEAD reply also states the body's length, although the body itself is left out below.
  uzunlukYaz(govde.size());
  // Header and body leave in one write.
  Parcalar parcalar{};
  basligiKoy(parcalar);
  if (!headMi_) parcalar[3] = asio::buffer(govde);
  return yolla(parcalar, true);
}

error_code Yanit::baslat(unsigned durum, std::optional<std::uint64_t> uzunluk) {
  if (basladi_) return asio::error::already_started;
  basladi_ = true;
  durum_ = durum;
  if (uzunluk) {
    uzunlukYaz(*uzunluk);
  } else {
    basliklar_.erase(http::field::content_length);
    // Without a known length the chunks mark the body's end, and a "Content-Length" beside them
    // would contradict that framing.
    basliklar_.set(http::field::transfer_encoding, "chunked");
    parcali_ = true;
  }
  return {};
}

void Yanit::uzunlukYaz(std::uint64_t uzunluk) {
  char sayi[24];
  // 24 characters are enough, as the largest 64-bit value has 20 digits.
  auto const son = std::to_chars(sayi, sayi + sizeof sayi, uzunluk).ptr;
  basliklar_.erase(http::field::transfer_encoding);
  basliklar_.set(http::field::content_length, std::string_view(sayi, static_cast<std::size_t>(son - sayi)));
}

Beklenen<error_code> Yanit::basligiGonder() {
  if (!basladi_ || bozuk_) return hemen(asio::error::not_connected);
  // Nothing to write when the header went out already.
  Parcalar parcalar{};
  // A second call leaves all places empty, so `yolla` writes nothing and reports success.
  basligiKoy(parcalar);
  return yolla(parcalar, false);
}

Beklenen<error_code> Yanit::yaz(asio::const_buffer parca, bool sonMu) {
  if (!basladi_ || bozuk_ || bitti_) return hemen(asio::error::not_connected);
  // An empty chunk would end the body; a HEAD reply has none.
  if (headMi_ || parca.size() == 0) return sonMu ? bitir() : hemen({});
  Parcalar parcalar{};
  basligiKoy(parcalar);
  parcalar[3] = parca;
  if (parcali_) {
    // A piece of 26 bytes gets the size line "1a" and CRLF. The line lives in a member because the
    // write may outlast this call.
    auto [son, _] = std::to_chars(parcaBasi_.data(), parcaBasi_.data() + 16, parca.size(), 16);
    *son++ = '\r';
    *son++ = '\n';
    parcalar[2] = asio::buffer(parcaBasi_.data(), static_cast<std::size_t>(son - parcaBasi_.data()));
    // CRLF closes the chunk; on the last piece the zero-size chunk that ends the body follows in
    // the same write.
    parcalar[4] = asio::buffer(sonMu ? satirSonuVeSonParca : satirSonu);
  }
  return yolla(parcalar, sonMu);
}

Beklenen<error_code> Yanit::bitir() {
  if (!basladi_ || bozuk_ || bitti_) return hemen(asio::error::not_connected);
  Parcalar parcalar{};
  basligiKoy(parcalar);
  // With a known length, or for HEAD, nothing is added; if the header is out too, `yolla` only
  // marks the reply finished.
  if (parcali_ && !headMi_) parcalar[4] = asio::buffer(sonParca);
  return yolla(parcalar, true);
}

Beklenen<error_code> Yanit::odaBekle() {
  // The phase covers just the wait, so that the time counts as the client's, and it is set back
  // even when the wait fails.
  if (uye_) uye_->evre(Evre::gonderim);
  auto [hata] = co_await akim_.socket().async_wait(asio::socket_base::wait_write, hatayla);
  if (uye_) uye_->evre(Evre::isleniyor);
  co_return hata;
}
