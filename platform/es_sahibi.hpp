#pragma once

// Who owns the client's end of an accepted loopback connection. Any process of the PC reaches
// 127.0.0.1; only the programs of the user who runs this one are served. The system's table of TCP
// connections names the owner of each end: on POSIX the uid of /proc/net/tcp and tcp6, on Windows
// the process of GetExtendedTcpTable, whose token user is then compared with ours. The decision
// over the rows is pure, so that both table shapes are tested on every system.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// What the table says of a connection's peer.
enum class SahipKarari {
  /// The peer belongs to this user.
  izinli,
  /// The peer belongs to another user, or to no process any more.
  yabanci,
  /// The system cannot tell (the table gives no owners, or it cannot be read).
  bilinmiyor,
};

/// A decision, with the peer's owner (uid or process id) when it is foreign, and for an unknown
/// one why.
struct SahipSonucu {
  SahipKarari Karar = SahipKarari::bilinmiyor;
  std::optional<std::uint64_t> Sahip;
  std::string Neden;
  /// Unknown for every connection to come as well: the table names no owner even for our own end.
  bool Kalici = false;
};

/// One connection of the system's table: its two ends and its owner (none when no process holds it:
/// a socket in TIME_WAIT or closed by its program).
struct TcpSatiri {
  boost::asio::ip::tcp::endpoint Yerel;
  boost::asio::ip::tcp::endpoint Uzak;
  std::optional<std::uint64_t> Sahip;
  /// False for a connection that no process can hold any more (TIME_WAIT, closed): its owner is
  /// none on every system.
  bool Canli = true;
};

/// The rows of /proc/net/tcp or /proc/net/tcp6 as the kernel writes them (addresses as words in
/// this machine's byte order, ports in hex, the uid column, the inode 0 for a socket no process
/// holds). The heading and lines that do not read are skipped.
std::vector<TcpSatiri> procTcpSatirlari(std::string_view metin);

/// A row of GetExtendedTcpTable's TCP_TABLE_OWNER_PID_* tables for AF_INET, as MIB_TCPROW_OWNER_PID
/// holds it: addresses in network byte order, ports in network byte order in the low 16 bits.
struct WinTcpSatiri {
  std::uint32_t State = 0;
  std::uint32_t LocalAddr = 0;
  std::uint32_t LocalPort = 0;
  std::uint32_t RemoteAddr = 0;
  std::uint32_t RemotePort = 0;
  std::uint32_t OwningPid = 0;
};

/// The row in the common shape; the owner is the process id, none for process 0.
TcpSatiri winSatiri(WinTcpSatiri const& satir);

/// Decides over `tablo` who owns the client's end of the connection that `sunucu` accepted from
/// `istemci`. The table is trusted only when our own end's row names `biz` (our uid or process id):
/// otherwise (absent, or no owner, as Wine answers for every row) the result is unknown. The peer's
/// row then must name an owner that is `biz` or for which `ayniKullaniciMi` holds; a peer row that
/// is absent or names no owner is foreign. IPv4-mapped IPv6 addresses compare as IPv4. Without our
/// own end's row the table is asked again next time (the connection may have gone meanwhile),
/// unless it lists live connections and names an owner for none of them (Wine): then it never will.
SahipSonucu sahipKarari(std::span<TcpSatiri const> tablo, boost::asio::ip::tcp::endpoint istemci,
                        boost::asio::ip::tcp::endpoint sunucu, std::uint64_t biz,
                        std::function<bool(std::uint64_t sahip)> const& ayniKullaniciMi);

/// Asks the system who owns the client's end of the connection that `sunucu` accepted from
/// `istemci` (POSIX: /proc/net/tcp and tcp6 against the effective uid; Windows: the TCP table and
/// the owning process's token user against ours). Reads the system's table; may take a while with
/// many connections, so it is called off the network thread. Never fails: what cannot be asked is
/// unknown, with the reason.
SahipSonucu baglantiSahibi(boost::asio::ip::tcp::endpoint istemci, boost::asio::ip::tcp::endpoint sunucu);

/// The system's own lookup behind `baglantiSahibi`, made on every call (each system defines it);
/// `baglantiSahibi` stops asking once a result says the table will never name an owner.
SahipSonucu baglantiSahibiniSor(boost::asio::ip::tcp::endpoint istemci, boost::asio::ip::tcp::endpoint sunucu);

}  // namespace platform
