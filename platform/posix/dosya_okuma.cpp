#include "platform/dosya_okuma.hpp"

#include "platform/posix/ortak.hpp"
#include "platform/posix/surucu_tablosu.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using posix::sonHata;

void tutamaciKapat(std::intptr_t tutamac) noexcept { ::close(static_cast<int>(tutamac)); }

result<OkunanDosya> OkunanDosya::ac(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return error_code(ENOENT, boost::system::system_category());
  // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOCTTY: a terminal must not become
  // ours. Neither changes how an ordinary file reads.
  int fd;
  do {
    fd = ::open(yerel->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return sonHata();
  return OkunanDosya(fd);
}

result<AcikDosyaDurumu> OkunanDosya::dosyaDurumu() const {
  if (!tutamac_.varMi()) return error_code(EBADF, boost::system::system_category());
  struct stat st;
  if (::fstat(static_cast<int>(tutamac_.deger()), &st) != 0) return sonHata();
  AcikDosyaDurumu d;
  d.KlasorMu = S_ISDIR(st.st_mode);
  d.DiskDosyasiMi = S_ISREG(st.st_mode);
  if (d.DiskDosyasiMi) d.Boyut = static_cast<std::uint64_t>(st.st_size);
  return d;
}

result<std::string> OkunanDosya::sonYol() const {
  if (!tutamac_.varMi()) return error_code(EBADF, boost::system::system_category());
  int const fd = static_cast<int>(tutamac_.deger());
  // The kernel names the descriptor's file by the path it reached, links followed.
  std::string const baglanti = "/proc/self/fd/" + std::to_string(fd);
  std::string yol(PATH_MAX, '\0');
  for (;;) {
    ssize_t const n = ::readlink(baglanti.c_str(), yol.data(), yol.size());
    if (n < 0) return sonHata();
    if (static_cast<std::size_t>(n) < yol.size()) {
      yol.resize(static_cast<std::size_t>(n));
      break;
    }
    yol.resize(yol.size() * 2);
  }
  // A pipe or socket has no path ("pipe:[...]"); a file removed meanwhile has " (deleted)" added.
  if (yol.empty() || yol.front() != '/') return error_code(ENOENT, boost::system::system_category());
  struct stat st;
  if (::fstat(fd, &st) != 0) return sonHata();
  if (st.st_nlink == 0) return error_code(ENOENT, boost::system::system_category());
  return yol;
}

result<std::string> klasorSonYolu(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return error_code(ENOENT, boost::system::system_category());
  std::unique_ptr<char, decltype(&std::free)> gercek(::realpath(yerel->c_str(), nullptr), &std::free);
  if (!gercek) return sonHata();
  return std::string(gercek.get());
}

char sonYolAyiricisi() { return '/'; }

bool adlarAyniMi(std::string_view a, std::string_view b) { return a == b; }

result<std::size_t> OkunanDosya::oku(std::span<char> tampon) {
  if (!tutamac_.varMi()) return error_code(EBADF, boost::system::system_category());
  for (;;) {
    ssize_t n = ::read(static_cast<int>(tutamac_.deger()), tampon.data(), tampon.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return sonHata();
  }
}

result<SoketKopyasi> SoketKopyasi::al(BaglantiSoketi& soket) {
  error_code hata;
  soket.native_non_blocking(true, hata);
  if (hata) return hata;
  int const fd = ::fcntl(soket.native_handle(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return sonHata();
  return SoketKopyasi(fd);
}

result<std::size_t> OkunanDosya::sokete(SoketKopyasi const& soket, std::uint64_t konum, std::size_t azami) {
  if (!tutamac_.varMi() || !soket.tutamac_.varMi()) return error_code(EBADF, boost::system::system_category());
  // sendfile has no MSG_NOSIGNAL: a peer that is gone raises SIGPIPE in the sending thread, which
  // would end the process. Blocked in this thread, the signal stays pending and EPIPE comes back.
  thread_local bool const borusuzSinyal = [] {
    sigset_t kume;
    sigemptyset(&kume);
    sigaddset(&kume, SIGPIPE);
    return pthread_sigmask(SIG_BLOCK, &kume, nullptr) == 0;
  }();
  if (!borusuzSinyal) return error_code(ENOTSUP, boost::system::system_category());
  off_t ofset = static_cast<off_t>(konum);
  for (;;) {
    ssize_t n = ::sendfile(static_cast<int>(soket.tutamac_.deger()), static_cast<int>(tutamac_.deger()), &ofset, azami);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return sonHata();
  }
}

}  // namespace platform
