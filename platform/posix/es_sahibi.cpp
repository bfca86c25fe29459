#include "platform/es_sahibi.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// One IPv4 connection asked of the kernel by its four numbers (sock_diag, the interface `ss`
// uses): the same uid and inode that /proc/net/tcp shows, found without the walk over the whole
// table that reading /proc/net/tcp costs (some milliseconds even when the table is short). Gives
// the row, none when no such socket exists; fails when netlink cannot be asked.
struct NetlinkSoketi {
  int Fd = -1;
  ~NetlinkSoketi() {
    if (Fd >= 0) ::close(Fd);
  }
};

std::optional<std::optional<TcpSatiri>> sockDiag(int fd, boost::asio::ip::tcp::endpoint yerel,
                                                  boost::asio::ip::tcp::endpoint uzak) {
  struct {
    nlmsghdr Baslik;
    inet_diag_req_v2 Istek;
  } ileti{};
  ileti.Baslik.nlmsg_len = sizeof(ileti);
  ileti.Baslik.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ileti.Baslik.nlmsg_flags = NLM_F_REQUEST;
  ileti.Istek.sdiag_family = AF_INET;
  ileti.Istek.sdiag_protocol = IPPROTO_TCP;
  ileti.Istek.idiag_states = ~0u;
  ileti.Istek.id.idiag_sport = htons(yerel.port());
  ileti.Istek.id.idiag_dport = htons(uzak.port());
  auto const y = yerel.address().to_v4().to_bytes();
  auto const u = uzak.address().to_v4().to_bytes();
  std::memcpy(ileti.Istek.id.idiag_src, y.data(), 4);
  std::memcpy(ileti.Istek.id.idiag_dst, u.data(), 4);
  ileti.Istek.id.idiag_cookie[0] = ileti.Istek.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl cekirdek{};
  cekirdek.nl_family = AF_NETLINK;
  if (::sendto(fd, &ileti, sizeof(ileti), 0, reinterpret_cast<sockaddr*>(&cekirdek), sizeof(cekirdek)) < 0) {
    return std::nullopt;
  }
  alignas(nlmsghdr) char cevap[8192];
  ssize_t n;
  do {
    n = ::recv(fd, cevap, sizeof(cevap), 0);
  } while (n < 0 && errno == EINTR);
  if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
  auto const* h = reinterpret_cast<nlmsghdr const*>(cevap);
  if (!NLMSG_OK(h, static_cast<unsigned>(n))) return std::nullopt;
  if (h->nlmsg_type == NLMSG_ERROR) {
    auto const* e = static_cast<nlmsgerr const*>(NLMSG_DATA(h));
    if (e->error == -ENOENT) return std::optional<TcpSatiri>{};
    return std::nullopt;
  }
  if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
  auto const* m = static_cast<inet_diag_msg const*>(NLMSG_DATA(h));
  return std::optional<TcpSatiri>{TcpSatiri{
      yerel, uzak, m->idiag_inode == 0 ? std::nullopt : std::optional<std::uint64_t>(m->idiag_uid)}};
}

}  // namespace

SahipSonucu baglantiSahibiniSor(boost::asio::ip::tcp::endpoint istemci, boost::asio::ip::tcp::endpoint sunucu) {
  // A connection to an IPv6 listener may come from an IPv4 client (mapped), whose end is listed
  // in tcp; one to an IPv4 listener is listed in tcp alone.
  auto const biz = static_cast<std::uint64_t>(::geteuid());
  if (istemci.address().is_v4() && sunucu.address().is_v4()) {
    NetlinkSoketi nl{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (nl.Fd >= 0) {
      auto bizim = sockDiag(nl.Fd, sunucu, istemci);
      auto onun = bizim ? sockDiag(nl.Fd, istemci, sunucu) : std::nullopt;
      if (bizim && onun) {
        std::vector<TcpSatiri> satirlar;
        if (*bizim) satirlar.push_back(**bizim);
        if (*onun) satirlar.push_back(**onun);
        return sahipKarari(satirlar, istemci, sunucu, biz, [](std::uint64_t) { return false; });
      }
    }
  }
  // Without netlink (a kernel without sock_diag, IPv6): the tables in /proc.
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
  return sahipKarari(satirlar, istemci, sunucu, biz, [](std::uint64_t) { return false; });
}

}  // namespace platform
