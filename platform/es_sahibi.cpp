#include "platform/es_sahibi.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <array>
#include <charconv>
#include <cstring>

namespace platform {

namespace {

namespace ip = boost::asio::ip;

// A number written in hex, the whole text of it.
template <class T>
std::optional<T> onaltilik(std::string_view metin) {
  T deger{};
  auto [son, hata] = std::from_chars(metin.data(), metin.data() + metin.size(), deger, 16);
  if (hata != std::errc{} || son != metin.data() + metin.size() || metin.empty()) return std::nullopt;
  return deger;
}

// "0100007F:1F90" or 32 hex digits and a port: the kernel prints each 32-bit word of the address as
// it lies in memory, read as a number of this machine.
std::optional<ip::tcp::endpoint> procUcu(std::string_view metin) {
  auto const iki = metin.find(':');
  if (iki == std::string_view::npos) return std::nullopt;
  auto const port = onaltilik<std::uint16_t>(metin.substr(iki + 1));
  std::string_view const adres = metin.substr(0, iki);
  if (!port || (adres.size() != 8 && adres.size() != 32)) return std::nullopt;
  std::array<unsigned char, 16> baytlar{};
  for (std::size_t i = 0; i < adres.size() / 8; ++i) {
    auto const kelime = onaltilik<std::uint32_t>(adres.substr(i * 8, 8));
    if (!kelime) return std::nullopt;
    std::memcpy(baytlar.data() + i * 4, &*kelime, 4);
  }
  if (adres.size() == 8) {
    return ip::tcp::endpoint(ip::address_v4(ip::address_v4::bytes_type{baytlar[0], baytlar[1], baytlar[2], baytlar[3]}),
                             *port);
  }
  return ip::tcp::endpoint(ip::address_v6(baytlar), *port);
}

// A Windows address word in network byte order: its bytes as they lie in memory.
ip::address_v4 winAdresi(std::uint32_t adres) {
  ip::address_v4::bytes_type b;
  std::memcpy(b.data(), &adres, 4);
  return ip::address_v4(b);
}

std::uint16_t winPortu(std::uint32_t port) {
  return static_cast<std::uint16_t>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}

ip::tcp::endpoint duz(ip::tcp::endpoint uc) {
  if (uc.address().is_v6() && uc.address().to_v6().is_v4_mapped()) {
    return {ip::make_address_v4(ip::v4_mapped, uc.address().to_v6()), uc.port()};
  }
  return uc;
}

}  // namespace

std::vector<TcpSatiri> procTcpSatirlari(std::string_view metin) {
  std::vector<TcpSatiri> satirlar;
  while (!metin.empty()) {
    auto const son = std::min(metin.find('\n'), metin.size());
    std::string_view satir = metin.substr(0, son);
    metin.remove_prefix(std::min(son + 1, metin.size()));
    // sl, local_address, rem_address, st, tx_queue:rx_queue, tr:tm->when, retrnsmt, uid, timeout, inode
    std::array<std::string_view, 10> alanlar;
    std::size_t adet = 0;
    while (adet < alanlar.size()) {
      auto const bas = satir.find_first_not_of(' ');
      if (bas == std::string_view::npos) break;
      satir.remove_prefix(bas);
      auto const bosluk = std::min(satir.find(' '), satir.size());
      alanlar[adet++] = satir.substr(0, bosluk);
      satir.remove_prefix(bosluk);
    }
    if (adet < alanlar.size() || alanlar[0].empty() || alanlar[0].back() != ':') continue;
    auto yerel = procUcu(alanlar[1]);
    auto uzak = procUcu(alanlar[2]);
    std::uint64_t uid = 0, inode = 0;
    auto const u = std::from_chars(alanlar[7].data(), alanlar[7].data() + alanlar[7].size(), uid);
    auto const i = std::from_chars(alanlar[9].data(), alanlar[9].data() + alanlar[9].size(), inode);
    auto const durum = onaltilik<unsigned>(alanlar[3]);
    if (!yerel || !uzak || !durum || u.ec != std::errc{} || i.ec != std::errc{}) continue;
    // TCP_TIME_WAIT and TCP_CLOSE.
    bool const canli = *durum != 0x06 && *durum != 0x07;
    satirlar.push_back({*yerel, *uzak, inode == 0 ? std::nullopt : std::optional<std::uint64_t>(uid), canli});
  }
  return satirlar;
}

TcpSatiri winSatiri(WinTcpSatiri const& satir) {
  // MIB_TCP_STATE_CLOSED, MIB_TCP_STATE_TIME_WAIT and MIB_TCP_STATE_DELETE_TCB.
  bool const canli = satir.State != 1 && satir.State != 11 && satir.State != 12;
  return {{winAdresi(satir.LocalAddr), winPortu(satir.LocalPort)},
          {winAdresi(satir.RemoteAddr), winPortu(satir.RemotePort)},
          satir.OwningPid == 0 ? std::nullopt : std::optional<std::uint64_t>(satir.OwningPid),
          canli};
}

SahipSonucu sahipKarari(std::span<TcpSatiri const> tablo, ip::tcp::endpoint istemci, ip::tcp::endpoint sunucu,
                        std::uint64_t biz, std::function<bool(std::uint64_t)> const& ayniKullaniciMi) {
  istemci = duz(istemci);
  sunucu = duz(sunucu);
  auto bul = [&](ip::tcp::endpoint const& yerel, ip::tcp::endpoint const& uzak) -> TcpSatiri const* {
    auto it = std::ranges::find_if(tablo, [&](TcpSatiri const& s) { return duz(s.Yerel) == yerel && duz(s.Uzak) == uzak; });
    return it == tablo.end() ? nullptr : &*it;
  };
  TcpSatiri const* bizim = bul(sunucu, istemci);
  if (!bizim) {
    // Live connections that every system gives an owner to, and none named: the table gives no
    // owners at all. Only TIME_WAIT rows, or none, tell nothing of the kind.
    bool const canliVar = std::ranges::any_of(tablo, [](TcpSatiri const& s) { return s.Canli; });
    bool const sahipliVar = std::ranges::any_of(tablo, [](TcpSatiri const& s) { return s.Sahip.has_value(); });
    if (canliVar && !sahipliVar) {
      return {SahipKarari::bilinmiyor, std::nullopt, "tablo bağlantıların sahibini vermiyor", true};
    }
    return {SahipKarari::bilinmiyor, std::nullopt, "bağlantı tabloda yok"};
  }
  if (bizim->Sahip != biz) return {SahipKarari::bilinmiyor, std::nullopt, "tablo bağlantıların sahibini vermiyor", true};
  TcpSatiri const* onun = bul(istemci, sunucu);
  if (!onun || !onun->Sahip) return {SahipKarari::yabanci, std::nullopt, {}};
  if (*onun->Sahip == biz || ayniKullaniciMi(*onun->Sahip)) return {SahipKarari::izinli, onun->Sahip, {}};
  return {SahipKarari::yabanci, onun->Sahip, {}};
}

SahipSonucu baglantiSahibi(boost::asio::ip::tcp::endpoint istemci, boost::asio::ip::tcp::endpoint sunucu) {
  // A table that named no owner for our own end will not for the next connection either (Wine):
  // the lookup, slow there with many connections, is not made again.
  // One lookup reads the table at a time: a burst of connections would otherwise have every pool
  // thread read the same long table at once, each of them again after the first has learnt that
  // it names no owners.
  static std::atomic<bool> sahipsiz{false};
  static std::mutex okuma;
  auto sahipsizSonuc = [] {
    return SahipSonucu{SahipKarari::bilinmiyor, std::nullopt, "tablo bağlantıların sahibini vermiyor", true};
  };
  if (sahipsiz.load(std::memory_order_relaxed)) return sahipsizSonuc();
  std::lock_guard kilit(okuma);
  if (sahipsiz.load(std::memory_order_relaxed)) return sahipsizSonuc();
  auto sonuc = baglantiSahibiniSor(istemci, sunucu);
  if (sonuc.Kalici) sahipsiz = true;
  return sonuc;
}

}  // namespace platform
