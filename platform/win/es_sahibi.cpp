/*
 * Asks Windows for its IPv4 connection table with owning process ids and passes the rows to
 * sahipKarari, which decides who holds the client's connection. The callback handed over with them
 * opens a process, reads its token user and compares that SID with this process's own. Without an
 * IPv4 listener or a table the answer is bilinmiyor with a short reason.
 */
#include "platform/es_sahibi.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <memory>
#include <vector>

namespace platform {

namespace {

struct TutamacKapatan {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Tutamac = std::unique_ptr<void, TutamacKapatan>;

// The token user of a process; empty when it cannot be asked (another user's process usually
// refuses to be opened).
std::vector<unsigned char> kullanicisi(HANDLE surec) {
  HANDLE t = nullptr;
  if (!OpenProcessToken(surec, TOKEN_QUERY, &t)) return {};
  Tutamac token(t);
  DWORD boy = 0;
  // This call is expected to fail: without a buffer it only stores the needed size in boy.
  GetTokenInformation(t, TokenUser, nullptr, 0, &boy);
  if (boy == 0) return {};
  std::vector<unsigned char> bilgi(boy);
  if (!GetTokenInformation(t, TokenUser, bilgi.data(), boy, &boy)) return {};
  // User.Sid points into this same block, so the vector may be moved, but a copy would still point
  // into the original.
  return bilgi;
}

bool ayniKullanici(std::uint64_t pid, std::vector<unsigned char> const& bizim) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return false;
  Tutamac surec(h);
  auto const onun = kullanicisi(h);
  // An unknown user on either side counts as a different user.
  if (onun.empty() || bizim.empty()) return false;
  return EqualSid(reinterpret_cast<TOKEN_USER const*>(onun.data())->User.Sid,
                  reinterpret_cast<TOKEN_USER const*>(bizim.data())->User.Sid) != FALSE;
}

}  // namespace

SahipSonucu baglantiSahibiniSor(boost::asio::ip::tcp::endpoint istemci, boost::asio::ip::tcp::endpoint sunucu) {
  if (!sunucu.address().is_v4()) return {SahipKarari::bilinmiyor, std::nullopt, "IPv6 dinleyici"};
  std::vector<unsigned char> tablo(16 * 1024);
  DWORD boy = 0;
  DWORD sonuc = ERROR_INSUFFICIENT_BUFFER;
  // The table may grow between the call that sizes it and the one that fills it.
  for (int deneme = 0; deneme < 4 && sonuc == ERROR_INSUFFICIENT_BUFFER; ++deneme) {
    boy = static_cast<DWORD>(tablo.size());
    sonuc = GetExtendedTcpTable(tablo.data(), &boy, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    // boy now holds the size needed; a quarter and 1024 bytes are added for growth, so 40000
    // becomes 51024.
    if (sonuc == ERROR_INSUFFICIENT_BUFFER) tablo.resize(boy + boy / 4 + 1024);
  }
  if (sonuc != NO_ERROR) return {SahipKarari::bilinmiyor, std::nullopt, "GetExtendedTcpTable başarısız"};
  auto const* t = reinterpret_cast<MIB_TCPTABLE_OWNER_PID const*>(tablo.data());
  std::vector<TcpSatiri> satirlar;
  satirlar.reserve(t->dwNumEntries);
  for (DWORD i = 0; i < t->dwNumEntries; ++i) {
    MIB_TCPROW_OWNER_PID const& r = t->table[i];
    satirlar.push_back(winSatiri({r.dwState, r.dwLocalAddr, r.dwLocalPort, r.dwRemoteAddr, r.dwRemotePort,
                                  r.dwOwningPid}));
  }
  auto const bizim = kullanicisi(GetCurrentProcess());
  // The callback borrows bizim, so it must not be kept beyond this call.
  return sahipKarari(satirlar, istemci, sunucu, GetCurrentProcessId(),
                     [&bizim](std::uint64_t pid) { return ayniKullanici(pid, bizim); });
}

}  // namespace platform
