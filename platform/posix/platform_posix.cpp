#include "platform/platform.hpp"

#include "platform/dinleyici_secenegi.hpp"
#include "platform/posix/ortak.hpp"
#include "platform/posix/surucu_tablosu.hpp"

#include <boost/asio/socket_base.hpp>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using posix::hepsiniYaz;
using posix::sonHata;

namespace {

struct SurucuKaydi {
  std::string Klasor;
  SurucuTuru Tur;
};

std::mutex surucuMu;
std::map<char, SurucuKaydi> suruculer;

error_code yolYok() { return error_code(ENOENT, boost::system::system_category()); }

// Closes the descriptor on every way out.
struct Tanitici {
  int Fd = -1;
  ~Tanitici() {
    if (Fd >= 0) ::close(Fd);
  }
};

std::string klasoru(std::string const& yol) {
  auto kesme = yol.find_last_of('/');
  if (kesme == std::string::npos) return ".";
  if (kesme == 0) return "/";
  return yol.substr(0, kesme);
}

}  // namespace

void surucuEkle(char harf, std::string klasor, SurucuTuru tur) {
  std::lock_guard kilit(surucuMu);
  suruculer[static_cast<char>(std::toupper(static_cast<unsigned char>(harf)))] = {std::move(klasor), tur};
}

SurucuTuru surucuTuruOku(char harf) {
  std::lock_guard kilit(surucuMu);
  auto it = suruculer.find(static_cast<char>(std::toupper(static_cast<unsigned char>(harf))));
  return it == suruculer.end() ? SurucuTuru::kokYok : it->second.Tur;
}

void surucuTablosunuTemizle() {
  std::lock_guard kilit(surucuMu);
  suruculer.clear();
}

std::optional<std::string> yerelYol(std::string const& yol) {
  // The system would read the path only up to a NUL: that would not be the path that was checked.
  if (yol.find('\0') != std::string::npos) return std::nullopt;
  std::string sonuc;
  std::string_view kalan = yol;
  if (yol.size() >= 2 && yol[1] == ':') {
    std::lock_guard kilit(surucuMu);
    auto it = suruculer.find(static_cast<char>(std::toupper(static_cast<unsigned char>(yol[0]))));
    if (it == suruculer.end() || it->second.Tur == SurucuTuru::kokYok) return std::nullopt;
    sonuc = it->second.Klasor;
    kalan.remove_prefix(2);
    if (!kalan.empty() && kalan.front() != '\\' && kalan.front() != '/') sonuc += '/';
  } else if (yol.size() >= 2 && (yol[0] == '\\' || yol[0] == '/') && (yol[1] == '\\' || yol[1] == '/')) {
    return std::nullopt;  // UNC and device paths have no POSIX counterpart
  }
  for (char c : kalan) sonuc += (c == '\\') ? '/' : c;
  return sonuc;
}

std::string ortamDegiskeni(std::string_view ad) {
  char const* deger = std::getenv(std::string(ad).c_str());
  return deger ? deger : "";
}

result<std::string> dosyaOku(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  Tanitici t{::open(yerel->c_str(), O_RDONLY | O_CLOEXEC)};
  if (t.Fd < 0) return sonHata();
  std::string icerik;
  std::array<char, 65536> tampon;
  for (;;) {
    ssize_t n = ::read(t.Fd, tampon.data(), tampon.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return sonHata();
    }
    if (n == 0) break;
    icerik.append(tampon.data(), static_cast<std::size_t>(n));
  }
  return icerik;
}

bool bulunamadiMi(error_code hata) {
  return hata.category() == boost::system::system_category() && (hata.value() == ENOENT || hata.value() == ENOTDIR);
}

error_code klasorOlustur(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  std::string const& y = *yerel;
  for (std::size_t i = 1; i <= y.size(); ++i) {
    if (i != y.size() && y[i] != '/') continue;
    std::string parca = y.substr(0, i);
    if (::mkdir(parca.c_str(), 0755) != 0 && errno != EEXIST) return sonHata();
  }
  struct stat st;
  if (::stat(y.c_str(), &st) != 0) return sonHata();
  if (!S_ISDIR(st.st_mode)) return error_code(ENOTDIR, boost::system::system_category());
  return {};
}

error_code dosyaYazAtomik(std::string const& yol, std::string_view veri) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  static std::atomic<unsigned> sayac{0};
  std::string gecici = *yerel + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sayac++);
  error_code hata;
  {
    Tanitici t{::open(gecici.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    if (t.Fd < 0) return sonHata();
    hata = hepsiniYaz(t.Fd, veri);
    if (!hata && ::fsync(t.Fd) != 0) hata = sonHata();
    if (!hata) {
      int fd = t.Fd;
      t.Fd = -1;
      if (::close(fd) != 0) hata = sonHata();
    }
  }
  if (!hata && ::rename(gecici.c_str(), yerel->c_str()) != 0) hata = sonHata();
  if (hata) {
    ::unlink(gecici.c_str());
    return hata;
  }
  // The new name itself must survive a power cut too.
  Tanitici klasor{::open(klasoru(*yerel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (klasor.Fd >= 0) ::fsync(klasor.Fd);
  return {};
}

void atomikArtiklariSil(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return;
  std::string const klasor = klasoru(*yerel);
  std::string const onEk = yerel->substr(yerel->find_last_of('/') + 1) + ".tmp-";
  DIR* d = ::opendir(klasor.c_str());
  if (!d) return;
  while (dirent* g = ::readdir(d)) {
    if (std::string_view(g->d_name).starts_with(onEk)) ::unlinkat(::dirfd(d), g->d_name, 0);
  }
  ::closedir(d);
}

result<DosyaDurumu> dosyaDurumu(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  struct stat st;
  if (::stat(yerel->c_str(), &st) != 0) return sonHata();
  return DosyaDurumu{S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

error_code guvenliRastgele(std::span<unsigned char> hedef) {
  while (!hedef.empty()) {
    ssize_t n = ::getrandom(hedef.data(), hedef.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sonHata();
    }
    hedef = hedef.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::string hataMetni(error_code hata) { return hata.message(); }

error_code dinleyiciSecenegiAyarla(boost::asio::ip::tcp::acceptor&) {
  // No SO_REUSEADDR: without it Linux binds as strictly as Windows' exclusive use, and a bind
  // also fails while one of the address's own connections waits in TIME_WAIT, as it does there.
  // What the program does about that (the listener kept across restarts, no TIME_WAIT of its
  // own) is then seen by every test on this system too.
  return {};
}

bool adresKullanimdaMi(error_code hata) {
  return hata.category() == boost::system::system_category() && hata.value() == EADDRINUSE;
}

bool erisimReddiMi(error_code) { return false; }

// Not asked here: the holder of a port is named only on Windows.
PortDinleyeni portuDinleyen(boost::asio::ip::tcp::endpoint const&) { return {}; }

// Sessions of other users are not told apart here.
std::optional<BaskaOturumdakiDinleyen> baskaOturumdakiDinleyen(boost::asio::ip::tcp::endpoint const&) {
  return std::nullopt;
}

KabulHatasi kabulHatasiTuru(error_code hata) {
  if (hata.category() != boost::system::system_category()) return KabulHatasi::dinleyici;
  switch (hata.value()) {
    // accept(2): a connection that broke before it was taken, and the network errors of the new
    // connection that Linux passes on, which are to be taken like EAGAIN.
    case ECONNABORTED:
    case ECONNRESET:
    case EPROTO:
    case EPERM:
    case ETIMEDOUT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
    case EINTR:
    case EAGAIN:
      return KabulHatasi::baglanti;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return KabulHatasi::kitlik;
    default:
      return KabulHatasi::dinleyici;
  }
}

std::tm yerelZaman(std::time_t an) {
  std::tm sonuc{};
  ::localtime_r(&an, &sonuc);
  return sonuc;
}

void hataModunuAyarla() {}

namespace {
sem_t cikisSemaforu;
extern "C" void cikisIsaretiAl(int) { ::sem_post(&cikisSemaforu); }
}  // namespace

void ciktiYaz(std::string_view metin) {
  std::fwrite(metin.data(), 1, metin.size(), stdout);
  std::fflush(stdout);
}

void cikisHazirla() {
  ::sem_init(&cikisSemaforu, 0, 0);
  struct sigaction eylem {};
  eylem.sa_handler = cikisIsaretiAl;
  ::sigemptyset(&eylem.sa_mask);
  ::sigaction(SIGINT, &eylem, nullptr);
  ::sigaction(SIGTERM, &eylem, nullptr);
}

void cikisBekle() {
  while (::sem_wait(&cikisSemaforu) != 0 && errno == EINTR) {
  }
}

void adresAc(std::string const& adres) {
  posix_spawn_file_actions_t eylemler;
  if (::posix_spawn_file_actions_init(&eylemler) != 0) return;
  // The browser may outlive us: it must not inherit our listeners and keep the port taken.
  ::posix_spawn_file_actions_addclosefrom_np(&eylemler, 3);
  std::string program = "xdg-open";
  std::string arguman = adres;
  char* argv[] = {program.data(), arguman.data(), nullptr};
  pid_t pid = 0;
  int const sonuc = ::posix_spawnp(&pid, "xdg-open", &eylemler, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&eylemler);
  if (sonuc != 0) return;
  // Not waited for; only reaped, so that no zombie stays behind.
  std::thread([pid] {
    int durum = 0;
    while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

result<std::FILE*> eklemeIcinAc(std::string const& yol) {
  auto yerel = yerelYol(yol);
  if (!yerel) return yolYok();
  std::FILE* dosya = std::fopen(yerel->c_str(), "ae");
  if (!dosya) return sonHata();
  return dosya;
}

error_code yenidenAdlandir(std::string const& eski, std::string const& yeni) {
  auto eskiYerel = yerelYol(eski);
  auto yeniYerel = yerelYol(yeni);
  if (!eskiYerel || !yeniYerel) return yolYok();
  if (::rename(eskiYerel->c_str(), yeniYerel->c_str()) != 0) return sonHata();
  return {};
}

error_code tasi(std::string const& eski, std::string const& yeni) {
  auto eskiYerel = yerelYol(eski);
  auto yeniYerel = yerelYol(yeni);
  if (!eskiYerel || !yeniYerel) return yolYok();
  // A hard link never replaces a file; within one file system that is all a move needs.
  if (::link(eskiYerel->c_str(), yeniYerel->c_str()) != 0) return sonHata();
  ::unlink(eskiYerel->c_str());
  return {};
}

}  // namespace platform
