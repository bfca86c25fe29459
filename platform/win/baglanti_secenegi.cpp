#include "platform/baglanti_secenegi.hpp"

#include <winsock2.h>
#include <mstcpip.h>

// Older mingw-w64 headers lack these; the values are those of the Windows SDK's mstcpip.h.
#ifndef SIO_TCP_INITIAL_RTO
#define SIO_TCP_INITIAL_RTO _WSAIOW(IOC_VENDOR, 17)  // 0x98000011
#endif
#ifndef TCP_INITIAL_RTO_UNSPECIFIED_RTT
#define TCP_INITIAL_RTO_UNSPECIFIED_RTT ((USHORT)-1)  // 0xFFFF: keep the system's initial RTT
typedef struct _TCP_INITIAL_RTO_PARAMETERS {
  USHORT Rtt;
  UCHAR MaxSynRetransmissions;
} TCP_INITIAL_RTO_PARAMETERS, *PTCP_INITIAL_RTO_PARAMETERS;
#endif
#ifndef TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS
#define TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS ((UCHAR)-2)  // 0xFE: a refused SYN is not sent again
#endif

namespace platform {

boost::system::error_code yerelBaglantiHazirla(boost::asio::ip::tcp::socket::native_handle_type soket) {
  TCP_INITIAL_RTO_PARAMETERS secenek{};
  secenek.Rtt = TCP_INITIAL_RTO_UNSPECIFIED_RTT;
  secenek.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
  DWORD donen = 0;
  if (WSAIoctl(static_cast<SOCKET>(soket), SIO_TCP_INITIAL_RTO, &secenek, sizeof secenek, nullptr, 0, &donen, nullptr,
               nullptr) == SOCKET_ERROR) {
    return {WSAGetLastError(), boost::system::system_category()};
  }
  return {};
}

}  // namespace platform
