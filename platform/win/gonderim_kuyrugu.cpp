#include "platform/gonderim_kuyrugu.hpp"

#include <winsock2.h>
#include <mstcpip.h>

// Older mingw-w64 headers lack these; the values and the layout are those of the Windows SDK's
// mstcpip.h (SIO_TCP_INFO, Windows 10 1703 and later).
#ifndef SIO_TCP_INFO
#define SIO_TCP_INFO _WSAIORW(IOC_VENDOR, 39)  // 0xD8000027
#endif

namespace platform {

namespace {

struct TcpBilgisi0 {
  int State;
  ULONG Mss;
  ULONG64 ConnectionTimeMs;
  BOOLEAN TimestampsEnabled;
  ULONG RttUs;
  ULONG MinRttUs;
  ULONG BytesInFlight;
  ULONG Cwnd;
  ULONG SndWnd;
  ULONG RcvWnd;
  ULONG RcvBuf;
  ULONG64 BytesOut;
  ULONG64 BytesIn;
  ULONG BytesReordered;
  ULONG BytesRetrans;
  ULONG FastRetrans;
  ULONG DupAcksIn;
  ULONG TimeoutEpisodes;
  UCHAR SynRetrans;
};

}  // namespace

std::optional<std::uint64_t> onaylanmamisBaytlar(boost::asio::ip::tcp::socket::native_handle_type soket,
                                                 std::uint64_t yazilan) {
  // TCP_INFO_v0 tells the bytes the stack has put on the wire (BytesOut, retransmissions
  // included) and those of them not yet acknowledged (BytesInFlight); what the program wrote and
  // the stack has not sent yet is the difference to `yazilan`.
  DWORD surum = 0;
  TcpBilgisi0 bilgi{};
  DWORD donen = 0;
  if (WSAIoctl(static_cast<SOCKET>(soket), SIO_TCP_INFO, &surum, sizeof surum, &bilgi, sizeof bilgi, &donen, nullptr,
               nullptr) == SOCKET_ERROR ||
      donen < sizeof bilgi) {
    return std::nullopt;
  }
  std::uint64_t const gonderilen =
      bilgi.BytesOut > bilgi.BytesRetrans ? bilgi.BytesOut - bilgi.BytesRetrans : 0;
  std::uint64_t const bekleyen = yazilan > gonderilen ? yazilan - gonderilen : 0;
  return bekleyen + bilgi.BytesInFlight;
}

}  // namespace platform
