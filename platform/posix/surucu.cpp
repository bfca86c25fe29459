/*
 * Lists, creates, moves and deletes files and reports drive type and space, with drive-style paths
 * turned into POSIX ones by yerelYol before a system call sees them; a path it cannot map fails
 * with ENOENT. A new file goes from yeniDosyaOlustur into a YazmaDosyasi, is filled through yaz
 * and is finished by kapat, whose result must be checked because the flush to disk happens there.
 * Failures carry errno in the system category, which yerYokMu and varMi rely on to classify them.
 */
#include "platform/surucu.hpp"

#include "platform/posix/ortak.hpp"
#include "platform/posix/surucu_tablosu.hpp"
#include "platform/yeniden_dene.hpp"

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

using posix::hepsiniYaz;
using posix::sonHata;

namespace {

error_code yolYok() { return error_code(ENOENT, boost::system::system_category()); }

}  // namespace

unsigned surucuTuru(std::string const& kok) {
  if (kok.size() < 2 || kok[1] != ':') return static_cast<unsigned>(SurucuTuru::kokYok);
  return static_cast<unsigned>(surucuTuruOku(kok[0]));
}

result<SurucuAlani> surucuAlani(std::string const& kok) {
  auto yerel = yerelYol(kok);
  if (!yerel) return yolYok();
  struct statvfs st;
  if (::statvfs(yerel->c_str(), &st) != 0) return sonHata();
  // f_bavail leaves out blocks reserved for root. Both counts are in units of f_frsize: 1000
  // blocks of 4096 give 4096000 bytes.
  return SurucuAlani{static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize,
                     static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize};
}

// A folder that stands in for a drive has no volume of its own to describe.
result<BirimBilgisi> birimBilgisi(std::string const&) {
  return error_code(ENOTSUP, boost::system::system_category());
}

// A used-up quota (EDQUOT) counts as a full disk.
bool yerYokMu(error_code hata) {
  return hata.category() == boost::system::system_category() && (hata.value() == ENOSPC || hata.value() == EDQUOT);
}

result<std::vector<KlasorGirdisi>> klasorListele(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  DIR* klasor = ::opendir(yerel->c_str());
  if (!klasor) return sonHata();
  std::vector<KlasorGirdisi> girdiler;
  error_code hata;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    dirent* g = ::readdir(klasor);
    if (!g) {
      if (errno != 0) hata = sonHata();
      break;
    }
    std::string_view ad = g->d_name;
    if (ad == "." || ad == "..") continue;
    struct stat st;
    // Status as the Windows listing gives it: of what a link leads to; a broken link is left out.
    if (::fstatat(::dirfd(klasor), g->d_name, &st, 0) != 0) continue;
    girdiler.push_back({std::string(ad), S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(klasor);
  // A listing that broke off midway is dropped, not returned as if complete.
  if (hata) return hata;
  return girdiler;
}

// After a failure, part of veri may already be in the file.
error_code YazmaDosyasi::yaz(std::string_view veri) {
  if (!acikMi()) return error_code(EBADF, boost::system::system_category());
  return hepsiniYaz(static_cast<int>(tutamac_.deger()), veri);
}

error_code YazmaDosyasi::kapat() {
  if (!acikMi()) return {};
  int const fd = static_cast<int>(tutamac_.birak());
  // A stick may be pulled right after the answer: the bytes must be on it before success.
  error_code hata;
  // close runs even when fsync failed, and the first error is the one returned.
  if (::fsync(fd) != 0) hata = sonHata();
  if (::close(fd) != 0 && !hata) hata = sonHata();
  return hata;
}

result<YazmaDosyasi> yeniDosyaOlustur(std::string const& yol, bool) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  // O_EXCL makes an existing name fail with EEXIST, the code varMi looks for.
  int fd = ::open(yerel->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return sonHata();
  YazmaDosyasi d;
  d.tutamac_ = Tutamac(fd);
  return d;
}

bool varMi(error_code hata) { return hata.category() == boost::system::system_category() && hata.value() == EEXIST; }

error_code dosyaTasi(std::string const& kaynak, std::string const& hedef, bool uzerineYaz) {
  auto k = yerelYol(kaynak);
  auto h = yerelYol(hedef);
  if (!k || !h) return yolYok();
  if (uzerineYaz) {
    if (::rename(k->c_str(), h->c_str()) != 0) return sonHata();
    return {};
  }
  if (::renameat2(AT_FDCWD, k->c_str(), AT_FDCWD, h->c_str(), RENAME_NOREPLACE) == 0) return {};
  // Only these two mean that the flag is unsupported; others, such as EEXIST for a taken target,
  // are final.
  if (errno != EINVAL && errno != ENOSYS) return sonHata();
  // File systems without RENAME_NOREPLACE: a hard link claims the name just as exclusively.
  if (::link(k->c_str(), h->c_str()) != 0) return sonHata();
  ::unlink(k->c_str());
  return {};
}

error_code sil(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  char const* y = yerel->c_str();
  if (::unlink(y) == 0) return {};
  // Saved now, since rmdir overwrites errno. For a folder that is not empty, unlink's error says
  // little and rmdir's ENOTEMPTY is returned; for a missing path lstat fails too and unlink's
  // ENOENT is returned.
  error_code dosyaHatasi = sonHata();
  if (::rmdir(y) == 0) return {};
  error_code klasorHatasi = sonHata();
  struct stat st;
  if (::lstat(y, &st) != 0) return dosyaHatasi;
  if (S_ISDIR(st.st_mode)) return klasorHatasi;
  if ((st.st_mode & S_IWUSR) == 0) {
    if (::chmod(y, st.st_mode | S_IWUSR) != 0) return sonHata();
    if (::unlink(y) == 0) return {};
    return sonHata();
  }
  return dosyaHatasi;
}

// An open file never stops a rename or an unlink here.
bool gecicideKilitliMi(error_code) { return false; }

}  // namespace platform
