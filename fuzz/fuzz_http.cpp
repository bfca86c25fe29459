// Whole requests through a real server generation over loopback: each input is sent as raw bytes
// on a fresh connection, the sending side is then shut, and everything the server answers is read
// to the close. The answer must be a sequence of well-formed HTTP/1.1 responses, nothing may
// follow one that announced "Connection: close", nothing outside drive E:'s folder may change, and
// descriptors and threads must not pile up.
//
// Drive E: is a removable drive over a temporary folder (reset after every input), F: a fixed
// disk, and the file roots are a temporary folder with a few programs. The search server is a
// small stand-in on the same machine. "127.0.0.1:7777" and "localhost:7777" in an input are
// rewritten to the port the server really listens on (a four-digit one, so lengths stay).

#include "config/config.hpp"
#include "http/is_havuzu.hpp"
#include "http/http_sunucu.hpp"
#include "http/yanit_bicimleri.hpp"
#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "platform/posix/surucu_tablosu.hpp"
#include "program/sunucu.hpp"
#include "temel/winyol.hpp"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void dogrula(bool kosul, char const* neden) {
  if (!kosul) {
    std::fprintf(stderr, "fuzz_http: %s\n", neden);
    std::abort();
  }
}

std::size_t girdiSayisi(char const* klasor) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto const& g : fs::directory_iterator(klasor)) ++n;
  return n;
}

// What a folder holds: names and contents.
std::map<std::string, std::string> icerik(fs::path const& klasor) {
  std::map<std::string, std::string> m;
  for (auto const& g : fs::directory_iterator(klasor)) {
    std::ifstream f(g.path(), std::ios::binary);
    m[g.path().filename().string()] =
        g.is_directory() ? "<klasör>" : std::string(std::istreambuf_iterator<char>(f), {});
  }
  return m;
}

void dosyaKoy(fs::path const& yol, std::string_view veri) { std::ofstream(yol, std::ios::binary) << veri; }

class Ortam {
 public:
  Ortam() {
    // The pool is made first so that it outlives the server at exit.
    IsHavuzu::surec();
    logAliciAyarla(nullptr);
    fs::path temel = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::random_device rd;
    kok_ = temel / ("senvar-fuzz-http-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(kok_ / "usb");
    fs::create_directories(kok_ / "kok" / "alt");
    fs::create_directories(kok_ / "sabit");
    dosyaKoy(kok_ / "kok" / "a.nc", "G0 X1\n");
    dosyaKoy(kok_ / "kok" / "alt" / "b.gcode", "G1 Y2\n");
    dosyaKoy(kok_ / "kok" / "c.txt", std::string(70000, 'c'));
    dosyaKoy(kok_ / "kok" / "d.exe", "MZ");
    dosyaKoy(kok_ / "sabit" / "s.nc", "S\n");
    usbSifirla();
    kokIcerigi_ = icerik(kok_ / "kok");
    platform::surucuEkle('E', (kok_ / "usb").string(), platform::SurucuTuru::cikarilabilir);
    platform::surucuEkle('F', (kok_ / "sabit").string(), platform::SurucuTuru::sabit);
    platform::surucuEkle('G', (kok_ / "yok").string(), platform::SurucuTuru::cikarilabilir);

    arama_ = std::make_shared<HttpSunucu>(aramaIo_, [](Istek& istek, Yanit& yanit) -> Beklenen<void> {
      std::string govde = "{\"sorgu\":\"" + std::string(istek.hamSorgu().substr(0, 64)) + "\"}";
      co_await hazirJsonYaz(yanit, istek.hamSorgu().find("yok") != std::string_view::npos ? 404 : 200,
                            std::move(govde));
    });
    asio::ip::tcp::acceptor ln(aramaIo_);
    dogrula(!platform::dinleyiciAc(ln, {asio::ip::make_address("127.0.0.1"), 0}), "arama dinleyicisi");
    arama_->sun(std::move(ln), nullptr);
    aramaAg_ = std::thread([this] { aramaIo_.run(); });

    Config cfg = varsayilanConfig();
    cfg.IzinliKoken = "https://uygulama.example";
    cfg.Everything = "http://127.0.0.1:" + std::to_string(arama_->port()) + "/ara";
    cfg.Kokler = std::vector<std::string>{(kok_ / "kok").string(), "F:\\"};
    // A four-digit port keeps the length of the rewritten host.
    std::mt19937 r(rd());
    for (int deneme = 0; deneme < 200 && port_ == 0; ++deneme) {
      unsigned short aday = static_cast<unsigned short>(2000 + r() % 8000);
      cfg.Dinle = "127.0.0.1:" + std::to_string(aday);
      if (!s_.ilkBaslat(cfg)) port_ = aday;
    }
    dogrula(port_ != 0, "dinlenecek port yok");
    portMetni_ = std::to_string(port_);
  }

  ~Ortam() {
    arama_->kapat();
    aramaIs_.reset();
    aramaIo_.stop();
    aramaAg_.join();
    std::error_code yoksay;
    fs::remove_all(kok_, yoksay);
  }

  std::string hostlariCevir(std::string_view girdi) const {
    std::string s(girdi);
    for (std::string_view kalip : {"127.0.0.1:7777", "localhost:7777"}) {
      for (auto i = s.find(kalip); i != std::string::npos; i = s.find(kalip, i + kalip.size())) {
        s.replace(i + kalip.size() - 4, 4, portMetni_);
      }
    }
    return s;
  }

  // Connects the blocking socket. A signal that interrupts connect() leaves the connection
  // under way (connect(2)): it is waited for and its outcome read, rather than asked again, which
  // would fail with EALREADY.
  static bool baglan(int fd, sockaddr_in const& adres) {
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&adres), sizeof adres) == 0) return true;
    if (errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
      int const n = ::poll(&p, 1, 30'000);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        errno = n == 0 ? ETIMEDOUT : errno;
        return false;
      }
      break;
    }
    int hata = 0;
    socklen_t boy = sizeof hata;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &hata, &boy) != 0) return false;
    errno = hata;
    return hata == 0;
  }

  // Sends the bytes, shuts the sending side and reads to the close. False when the connection was
  // reset (what arrived may then be cut).
  bool gonder(std::string const& istek, std::string& gelen) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    dogrula(fd >= 0, "socket");
    timeval sure{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &sure, sizeof sure);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sure, sizeof sure);
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    adres.sin_port = htons(port_);
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool const baglandi = baglan(fd, adres);
    if (!baglandi) std::perror("fuzz_http: connect");
    dogrula(baglandi, "connect");
    std::string_view kalan = istek;
    while (!kalan.empty()) {
      ssize_t n = ::send(fd, kalan.data(), kalan.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      kalan.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(fd, SHUT_WR);
    bool temiz = true;
    char tampon[65536];
    for (;;) {
      ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        dogrula(errno != EAGAIN && errno != EWOULDBLOCK, "sunucu 30 saniyede bağlantıyı kapatmadı");
        temiz = false;
        break;
      }
      if (n == 0) break;
      gelen.append(tampon, static_cast<std::size_t>(n));
    }
    // Everything has been read: closing with a reset keeps the port out of TIME_WAIT, where a
    // thousand connections a second would use up the local ports within a minute.
    linger sifir{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &sifir, sizeof sifir);
    ::close(fd);
    return temiz;
  }

  void usbSifirla() {
    fs::path const usb = kok_ / "usb";
    for (auto const& g : fs::directory_iterator(usb)) {
      std::error_code yoksay;
      fs::permissions(g.path(), fs::perms::owner_all, fs::perm_options::add, yoksay);
      fs::remove_all(g.path(), yoksay);
    }
    dosyaKoy(usb / "parca.nc", "G0\n");
    dosyaKoy(usb / "parca_2.NC", "G2\n");
    fs::create_directory(usb / "klasor.nc");
  }

  // What was checked is what was opened: a name holding a control byte is refused before any
  // file call, so none reaches the drive (a NUL would have ended it at the system call).
  void usbAdlariTemiz() {
    for (auto const& g : fs::directory_iterator(kok_ / "usb")) {
      dogrula(!denetimKarakteriVarMi(g.path().filename().string()), "sürücüye denetim karakterli bir ad yazıldı");
    }
  }

  void disariDokunulmadi() {
    std::size_t n = 0;
    for (auto const& g : fs::directory_iterator(kok_)) {
      auto ad = g.path().filename().string();
      dogrula(ad == "usb" || ad == "kok" || ad == "sabit", "kök klasöre yeni bir şey yazıldı");
      ++n;
    }
    dogrula(n == 3, "bir klasör silindi");
    dogrula(icerik(kok_ / "kok") == kokIcerigi_, "dosya kökü değişti");
    dogrula(icerik(kok_ / "sabit") == std::map<std::string, std::string>{{"s.nc", "S\n"}}, "sabit disk değişti");
  }

  // Descriptors and threads stay within what the pools may hold; a leak grows past it.
  void kaynaklariDenetle() {
    if (++sayac_ % 64 != 0) return;
    std::size_t fd = 0, is = 0;
    for (int bekle = 0; bekle < 200; ++bekle) {
      fd = girdiSayisi("/proc/self/fd");
      is = girdiSayisi("/proc/self/task");
      if (tabanFd_ == 0) {
        tabanFd_ = fd;
        tabanIs_ = is;
      }
      if (fd <= tabanFd_ + 80 && is <= tabanIs_ + 4) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "fuzz_http: %zu descriptors (%zu at start), %zu threads (%zu at start)\n", fd, tabanFd_, is,
                 tabanIs_);
    std::abort();
  }

 private:
  fs::path kok_;
  std::map<std::string, std::string> kokIcerigi_;
  asio::io_context aramaIo_{1};
  asio::executor_work_guard<asio::io_context::executor_type> aramaIs_{aramaIo_.get_executor()};
  std::shared_ptr<HttpSunucu> arama_;
  std::thread aramaAg_;
  sunucu s_;
  unsigned short port_ = 0;
  std::string portMetni_;
  std::size_t sayac_ = 0;
  std::size_t tabanFd_ = 0;
  std::size_t tabanIs_ = 0;
};

// Checks that `gelen` is a sequence of whole responses, none after one that closes.
void yanitlariDenetle(std::string_view gelen) {
  bool kapandi = false;
  while (!gelen.empty()) {
    dogrula(!kapandi, "\"Connection: close\" yanıtından sonra bir yanıt daha geldi");
    dogrula(gelen.starts_with("HTTP/1.1 "), "yanıt HTTP/1.1 ile başlamıyor");
    http::response_parser<http::string_body> p;
    p.eager(true);
    p.header_limit(64 * 1024);
    p.body_limit(64 * 1024 * 1024);
    std::size_t n = 0;
    while (!p.is_done()) {
      boost::system::error_code hata;
      if (n == gelen.size() && p.is_header_done() && p.need_eof()) {
        // A reply without a length ends with the connection: the close was seen.
        p.put_eof(hata);
        dogrula(!hata, "uzunluksuz yanıt bağlantı kapanınca bitmedi");
        break;
      }
      std::size_t const okunan = p.put(asio::buffer(gelen.data() + n, gelen.size() - n), hata);
      dogrula(hata != http::error::need_more, "yanıt yarım kaldı");
      dogrula(!hata, "yanıt çözülemedi");
      dogrula(okunan > 0 || n == gelen.size(), "yanıt ilerlemiyor");
      n += okunan;
    }
    auto const durum = p.get().result_int();
    dogrula(durum >= 100 && durum <= 599, "durum kodu geçersiz");
    if (durum >= 200) kapandi = !p.get().keep_alive() || p.need_eof();
    gelen.remove_prefix(n);
  }
}

Ortam& ortam() {
  static Ortam o;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ortam();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* veri, std::size_t boyut) {
  Ortam& o = ortam();
  std::string_view const girdi(reinterpret_cast<char const*>(veri), boyut);
  std::string const istek = o.hostlariCevir(girdi);
  std::string gelen;
  bool const temiz = o.gonder(istek, gelen);
  if (temiz && girdi.find("HEAD") == std::string_view::npos) {
    yanitlariDenetle(gelen);
  } else if (!gelen.empty()) {
    dogrula(gelen.starts_with("HTTP/1.1 "), "yanıt HTTP/1.1 ile başlamıyor");
  }
  o.disariDokunulmadi();
  o.usbAdlariTemiz();
  o.usbSifirla();
  o.kaynaklariDenetle();
  return 0;
}
