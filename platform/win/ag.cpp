#include "platform/platform.hpp"
#include "platform/dinleyici_secenegi.hpp"

#include <winsock2.h>
// After winsock2.h.
#include <iphlpapi.h>
#include <windows.h>
// After windows.h.
#include "platform/win/genis.hpp"

#include <vector>

namespace platform {

error_code dinleyiciSecenegiAyarla(boost::asio::ip::tcp::acceptor& dinleyici) {
  // Exclusive use, never SO_REUSEADDR: on Windows that option would let this bind succeed over
  // a port that another program is listening on.
  BOOL const bir = TRUE;
  if (setsockopt(dinleyici.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char const*>(&bir),
                 sizeof bir) == SOCKET_ERROR) {
    return error_code(WSAGetLastError(), boost::system::system_category());
  }
  return {};
}

bool adresKullanimdaMi(error_code hata) {
  return hata.category() == boost::system::system_category() &&
         (hata.value() == WSAEADDRINUSE || hata.value() == WSAEACCES);
}

namespace {

std::wstring_view tabanAdi(std::wstring_view yol) {
  auto const ayrac = yol.find_last_of(L"\\/");
  return ayrac == std::wstring_view::npos ? yol : yol.substr(ayrac + 1);
}

// True when the process runs a program file of the same name as this process's.
bool ayniProgramMi(DWORD surec) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, surec);
  if (!h) return false;
  std::vector<wchar_t> onun(32768), benim(32768);
  DWORD n = static_cast<DWORD>(onun.size());
  bool const okundu = QueryFullProcessImageNameW(h, 0, onun.data(), &n) != 0;
  CloseHandle(h);
  DWORD const m = GetModuleFileNameW(nullptr, benim.data(), static_cast<DWORD>(benim.size()));
  if (!okundu || m == 0 || m >= benim.size()) return false;
  auto const a = tabanAdi(std::wstring_view(onun.data(), n));
  auto const b = tabanAdi(std::wstring_view(benim.data(), m));
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

namespace {

// The process of the first listener on `adres`'s port, on that address or on every address;
// nothing when the table cannot be had (`bilinir` false) or shows none.
std::optional<DWORD> dinleyenSureci(boost::asio::ip::tcp::endpoint const& adres, bool& bilinir) {
  bilinir = false;
  if (!adres.address().is_v4()) return std::nullopt;
  std::vector<unsigned char> tampon;
  ULONG boyut = 0;
  DWORD sonuc = ERROR_INSUFFICIENT_BUFFER;
  // The table can grow between the two calls.
  for (int i = 0; i < 4 && sonuc == ERROR_INSUFFICIENT_BUFFER; ++i) {
    tampon.resize(boyut);
    sonuc = GetExtendedTcpTable(tampon.empty() ? nullptr : tampon.data(), &boyut, FALSE, AF_INET,
                                TCP_TABLE_OWNER_PID_LISTENER, 0);
  }
  if (sonuc != NO_ERROR || tampon.size() < sizeof(MIB_TCPTABLE_OWNER_PID)) return std::nullopt;
  bilinir = true;
  auto const* tablo = reinterpret_cast<MIB_TCPTABLE_OWNER_PID const*>(tampon.data());
  DWORD const aranan = htonl(adres.address().to_v4().to_uint());
  for (DWORD i = 0; i < tablo->dwNumEntries; ++i) {
    MIB_TCPROW_OWNER_PID const& satir = tablo->table[i];
    if (ntohs(static_cast<u_short>(satir.dwLocalPort)) != adres.port()) continue;
    if (satir.dwLocalAddr != aranan && satir.dwLocalAddr != htonl(INADDR_ANY)) continue;
    return satir.dwOwningPid;
  }
  return std::nullopt;
}

// The program file's name of a process, without its folder; empty when it cannot be asked (a
// process of another user, or of the system, refuses to be opened).
std::string programAdi(DWORD surec) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, surec);
  if (!h) return {};
  std::vector<wchar_t> ad(32768);
  DWORD n = static_cast<DWORD>(ad.size());
  bool const okundu = QueryFullProcessImageNameW(h, 0, ad.data(), &n) != 0;
  CloseHandle(h);
  if (!okundu) return {};
  return win::dar(tabanAdi(std::wstring_view(ad.data(), n)));
}

}  // namespace

PortDinleyeni portuDinleyen(boost::asio::ip::tcp::endpoint const& adres) {
  PortDinleyeni d;
  auto const surec = dinleyenSureci(adres, d.Bilinir);
  if (!surec) return d;
  d.Var = true;
  d.Surec = *surec;
  d.Program = programAdi(*surec);
  return d;
}

bool erisimReddiMi(error_code hata) {
  return hata.category() == boost::system::system_category() && hata.value() == WSAEACCES;
}

std::optional<BaskaOturumdakiDinleyen> baskaOturumdakiDinleyen(boost::asio::ip::tcp::endpoint const& adres) {
  bool bilinir = false;
  auto const surec = dinleyenSureci(adres, bilinir);
  if (!surec) return std::nullopt;
  DWORD onun = 0, benim = 0;
  if (!ProcessIdToSessionId(*surec, &onun) || !ProcessIdToSessionId(GetCurrentProcessId(), &benim)) {
    return std::nullopt;
  }
  if (onun == benim) return std::nullopt;
  return BaskaOturumdakiDinleyen{onun, *surec, ayniProgramMi(*surec)};
}

KabulHatasi kabulHatasiTuru(error_code hata) {
  if (hata.category() != boost::system::system_category()) return KabulHatasi::dinleyici;
  switch (hata.value()) {
    // A connection reset or given up before it was accepted: Windows completes the accept with
    // ERROR_NETNAME_DELETED (Asio retries that one itself), Wine with ERROR_UNEXP_NET_ERR,
    // filtering software with a reset or an abort.
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAETIMEDOUT:
    case WSAENETRESET:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_CONNECTION_ABORTED:
    case WSAEINTR:
    case WSAEWOULDBLOCK:
      return KabulHatasi::baglanti;
    case WSAEMFILE:
    case WSAENOBUFS:
    case WSA_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
      return KabulHatasi::kitlik;
    default:
      return KabulHatasi::dinleyici;
  }
}

}  // namespace platform
