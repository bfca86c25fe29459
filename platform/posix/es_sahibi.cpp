#include "platform/es_sahibi.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The whole of a /proc file: its size is unknown until it has been read.
std::optional<std::string> procOku(char const* yol) {
  int const fd = ::open(yol, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string metin;
  std::size_t dolu = 0;
  for (;;) {
    if (metin.size() - dolu < 16 * 1024) metin.resize(std::max<std::size_t>(64 * 1024, metin.size() * 2));
    ssize_t const n = ::read(fd, metin.data() + dolu, metin.size() - dolu);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    dolu += static_cast<std::size_t>(n);
  }
  ::close(fd);
  metin.resize(dolu);
  return metin;
}

}  // namespace

SahipSonucu baglantiSahibi(boost::asio::ip::tcp::endpoint istemci, boost::asio::ip::tcp::endpoint sunucu) {
  // A connection to an IPv6 listener may come from an IPv4 client (mapped), whose end is listed
  // in tcp; one to an IPv4 listener is listed in tcp alone.
  std::vector<TcpSatiri> satirlar;
  bool okundu = false;
  auto ekle = [&](char const* yol) {
    auto metin = procOku(yol);
    if (!metin) return;
    okundu = true;
    auto s = procTcpSatirlari(*metin);
    satirlar.insert(satirlar.end(), s.begin(), s.end());
  };
  ekle("/proc/net/tcp");
  if (sunucu.address().is_v6()) ekle("/proc/net/tcp6");
  if (!okundu) return {SahipKarari::bilinmiyor, std::nullopt, "/proc/net/tcp okunamadı"};
  auto const biz = static_cast<std::uint64_t>(::geteuid());
  return sahipKarari(satirlar, istemci, sunucu, biz, [](std::uint64_t) { return false; });
}

}  // namespace platform
