// Reliability over loopback: restarts while clients keep asking, uploads that break off, and a
// disk that fills in the middle of an upload.

#include "program/sunucu.hpp"

#include "http/yanit_bicimleri.hpp"
#include "temel/log.hpp"
#include "platform/platform.hpp"
#include "platform/posix/surucu_tablosu.hpp"
#include "deneme_sunucusu.hpp"
#include "yardimci.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::size_t girdiSayisi(char const* klasor) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto const& g : fs::directory_iterator(klasor)) ++n;
  return n;
}

struct Kaynaklar {
  std::size_t Tanitici = 0;
  std::size_t Is = 0;
  bool operator==(Kaynaklar const&) const = default;
};

Kaynaklar kaynaklar() { return {girdiSayisi("/proc/self/fd"), girdiSayisi("/proc/self/task")}; }

// Connections close on both ends a little after the answer (lingering close, pooled upstream
// connections that see their end): waits until the counts come back to `once`, or gives what
// they are after a generous while.
Kaynaklar kaynaklarDurulunca(Kaynaklar const& once) {
  Kaynaklar simdi = kaynaklar();
  for (int i = 0; i < 500 && !(simdi == once); ++i) {
    std::this_thread::sleep_for(10ms);
    simdi = kaynaklar();
  }
  return simdi;
}

// The counts once they have stayed the same for a fifth of a second (connections of a moment ago
// still closing on the other side).
Kaynaklar durgunKaynaklar() {
  Kaynaklar son = kaynaklar();
  for (int ayni = 0, i = 0; ayni < 20 && i < 500; ++i) {
    std::this_thread::sleep_for(10ms);
    Kaynaklar const simdi = kaynaklar();
    ayni = simdi == son ? ayni + 1 : 0;
    son = simdi;
  }
  return son;
}

// A search server stand-in's handler: every request gets a small JSON value.
Beklenen<void> aramaCevabi(Istek&, Yanit& yanit) { co_await hazirJsonYaz(yanit, 200, "{\"sonuc\":[]}"); }

HamYanit getir(unsigned short port, std::string_view hedef) {
  return httpGet(port, hedef, "Origin: https://uygulama.example\r\n");
}

}  // namespace

// A hundred restarts, every other one onto another address, while four clients keep sending
// searches, drive listings and bad requests to both addresses: every answer that arrives whole is
// one of the expected ones, the address in force always answers, the one left behind is closed,
// and afterwards the process holds as many descriptors and threads as before.
TEST(Guvenilirlik, YukAltindaYuzYenidenBaslatma) {
  DenemeSunucusu arama{aramaCevabi};
  Config cfg = varsayilanConfig();
  cfg.IzinliKoken = "https://uygulama.example";
  cfg.Everything = arama.adres();
  cfg.Kokler = std::vector<std::string>{"/yok"};
  sunucu s;
  // The second address is one that was free a moment ago: a restart onto it that finds it taken
  // falls back, which the loop below would report.
  unsigned short const portlar[2] = {bosPortaBaslat(cfg, [&s](Config const& c) { return s.ilkBaslat(c); }), bosPort()};
  ASSERT_NE(portlar[0], 0);
  ASSERT_NE(portlar[0], portlar[1]);
  // The same work as the loop's afterwards, so that lazily made pools and threads exist already.
  auto isit = [&](unsigned short port) {
    EXPECT_EQ(getir(port, "/?search=a").Durum, 200u);
    EXPECT_EQ(getir(port, "/usb").Durum, 200u);
  };
  isit(portlar[0]);
  Kaynaklar const once = durgunKaynaklar();

  std::atomic<bool> dur{false};
  std::atomic<unsigned> tamam{0}, beklenmeyen{0};
  std::vector<std::thread> istemciler;
  for (int i = 0; i < 4; ++i) {
    istemciler.emplace_back([&, i] {
      static constexpr std::string_view hedefler[] = {"/?search=a", "/usb", "/?foo=1", "/usb/nc?surucu=E:"};
      static constexpr unsigned durumlar[] = {200, 200, 400, 403};
      for (unsigned n = i; !dur; ++n) {
        unsigned const k = n % 4;
        auto y = getir(portlar[n / 4 % 2], hedefler[k]);
        // A connection cut by a restart gives no whole answer; one that arrives is the right one.
        if (!y.Tamam) continue;
        if (y.Durum == durumlar[k]) {
          ++tamam;
        } else {
          ++beklenmeyen;
        }
      }
    });
  }

  int simdiki = 0;
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    Config yeni = cfg;
    bool const adresDegisir = i % 2 == 0;
    if (adresDegisir) simdiki = 1 - simdiki;
    yeni.Dinle = "127.0.0.1:" + std::to_string(portlar[simdiki]);
    yeni.Kokler = std::vector<std::string>{"/yok" + std::to_string(i)};
    ASSERT_FALSE(s.uygula(yeni));
    EXPECT_EQ(getir(portlar[simdiki], "/?foo=1").Durum, 400u);
    if (adresDegisir) { EXPECT_FALSE(baglanabilirMi(portlar[1 - simdiki])); }
    // Each generation serves the clients for a while before the next restart.
    unsigned const onceki = tamam;
    for (int bekle = 0; bekle < 1000 && tamam < onceki + 8; ++bekle) std::this_thread::sleep_for(1ms);
    EXPECT_GE(tamam.load(), onceki + 8);
  }
  dur = true;
  for (auto& t : istemciler) t.join();
  EXPECT_EQ(beklenmeyen.load(), 0u);

  // One more restart ends the pooled connections the load left; then the same work as before.
  cfg.Dinle = "127.0.0.1:" + std::to_string(portlar[simdiki]);
  ASSERT_FALSE(s.uygula(cfg));
  isit(portlar[simdiki]);
  Kaynaklar const sonra = kaynaklarDurulunca(once);
  EXPECT_EQ(sonra.Tanitici, once.Tanitici);
  EXPECT_EQ(sonra.Is, once.Is);
}

namespace {

// A server whose drive E: is a removable drive over a folder of the test's choosing.
class YuklemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config cfg = varsayilanConfig();
    cfg.Everything = "http://127.0.0.1:9";
    cfg.Kokler = std::vector<std::string>{"/yok"};
    port = bosPortaBaslat(cfg, [this](Config const& c) { return s.ilkBaslat(c); });
    ASSERT_NE(port, 0);
  }
  void TearDown() override { platform::surucuTablosunuTemizle(); }

  void surucuKur(fs::path const& klasor) {
    usb = klasor;
    platform::surucuEkle('E', klasor.string(), platform::SurucuTuru::cikarilabilir);
    std::ofstream(usb / "parca.nc", std::ios::binary) << "eski program";
  }

  std::set<std::string> adlar() const {
    std::set<std::string> s;
    for (auto const& g : fs::directory_iterator(usb)) s.insert(g.path().filename().string());
    return s;
  }
  std::string eskiProgram() const {
    std::ifstream g(usb / "parca.nc", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(g), {});
  }

  // Sends an upload that replaces parca.nc: the header announces `duyurulan` bytes, `gonderilen`
  // of them are sent (while the answer is read, so that neither side waits on the other), then
  // the sending side is shut. Gives the answer.
  HamYanit yukle(std::size_t duyurulan, std::size_t gonderilen) {
    asio::io_context io;
    asio::ip::tcp::socket soket(io);
    yereleBaglan(soket, port);
    std::string const giden =
        "POST /usb/yaz?surucu=E:&ad=parca.nc&uzerineYaz=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nContent-Length: " + std::to_string(duyurulan) + "\r\n\r\n" + std::string(gonderilen, 'x');
    asio::async_write(soket, asio::buffer(giden), [&soket](boost::system::error_code, std::size_t) {
      boost::system::error_code yoksay;
      soket.shutdown(asio::ip::tcp::socket::shutdown_send, yoksay);
    });
    boost::system::error_code hata;
    std::string const gelen = sonunaKadarOku(soket, hata);

    HamYanit y;
    http::response_parser<http::string_body> p;
    p.eager(true);
    p.put(asio::buffer(gelen), hata);
    if (p.is_header_done()) y.Durum = p.get().result_int();
    y.Govde = p.get().body();
    y.Tamam = p.is_done();
    return y;
  }

  // The server has finished with an upload once its temporary file is gone.
  void geciciSilinsin() {
    auto geciciVarMi = [&] {
      for (auto const& ad : adlar()) {
        if (ad.starts_with(".senvar-yukleme-")) return true;
      }
      return false;
    };
    for (int i = 0; i < 500 && geciciVarMi(); ++i) std::this_thread::sleep_for(10ms);
  }

  sunucu s;
  unsigned short port = 0;
  fs::path usb;
};

// Unmounts the test's tmpfs even when an assertion ends the test early.
struct Baglama {
  fs::path Yol;
  bool Bagli = false;
  ~Baglama() {
    if (Bagli) ::umount2(Yol.c_str(), MNT_DETACH);
  }
};

// Lowers the file size limit of the whole process for the test's span; writes past it fail with
// EFBIG instead of raising SIGXFSZ.
struct DosyaBoyuSiniri {
  rlimit Eski{};
  void (*EskiIsleyici)(int) = SIG_DFL;
  explicit DosyaBoyuSiniri(rlim_t sinir) {
    ::getrlimit(RLIMIT_FSIZE, &Eski);
    EskiIsleyici = std::signal(SIGXFSZ, SIG_IGN);
    rlimit yeni = Eski;
    yeni.rlim_cur = sinir;
    ::setrlimit(RLIMIT_FSIZE, &yeni);
  }
  ~DosyaBoyuSiniri() {
    ::setrlimit(RLIMIT_FSIZE, &Eski);
    std::signal(SIGXFSZ, EskiIsleyici);
  }
};

}  // namespace

// The client stops sending in the middle of the body but still listens: it is told the write
// failed, and the program it was to replace is untouched.
TEST_F(YuklemeTest, YarimBirakilanYuklemeYazmaHatasiAlir) {
  GeciciKlasor klasor;
  surucuKur(klasor.yol());
  auto y = yukle(10 * 1024 * 1024, 1024 * 1024);
  EXPECT_EQ(y.Durum, 500u);
  EXPECT_EQ(y.Govde, "yazma hatası\n");
  geciciSilinsin();
  EXPECT_EQ(adlar(), std::set<std::string>{"parca.nc"});
  EXPECT_EQ(eskiProgram(), "eski program");
}

// An upload larger than a small drive (a 1 MiB tmpfs): 507 "sürücüde yeterli boş yer yok", the old
// program intact, no temporary file left, and the drive takes a small upload again afterwards.
TEST_F(YuklemeTest, DolanDiskteYazmaHatasi) {
  GeciciKlasor klasor;
  Baglama baglama{klasor.yol()};
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; the file size limit test covers the rest";
  if (::mount("tmpfs", klasor.yol().c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "tmpfs could not be mounted here: " << std::strerror(errno);
  }
  baglama.Bagli = true;
  surucuKur(klasor.yol());
  auto y = yukle(4 * 1024 * 1024, 4 * 1024 * 1024);
  EXPECT_EQ(y.Durum, 507u);
  EXPECT_EQ(y.Govde, "sürücüde yeterli boş yer yok\n");
  geciciSilinsin();
  EXPECT_EQ(adlar(), std::set<std::string>{"parca.nc"});
  EXPECT_EQ(eskiProgram(), "eski program");
  auto kucuk = yukle(1000, 1000);
  EXPECT_EQ(kucuk.Durum, 200u);
  EXPECT_EQ(kucuk.Govde, "{\"dosya\":\"parca.nc\"}\n");
}

// The same failure through the process's file size limit, which needs no privileges.
TEST_F(YuklemeTest, DosyaBoyuSiniriniAsanYuklemeYazmaHatasi) {
  GeciciKlasor klasor;
  surucuKur(klasor.yol());
  {
    DosyaBoyuSiniri sinir(1024 * 1024);
    auto y = yukle(4 * 1024 * 1024, 4 * 1024 * 1024);
    EXPECT_EQ(y.Durum, 500u);
    EXPECT_EQ(y.Govde, "yazma hatası\n");
    geciciSilinsin();
  }
  EXPECT_EQ(adlar(), std::set<std::string>{"parca.nc"});
  EXPECT_EQ(eskiProgram(), "eski program");
}

namespace {

// A server whose handler answers "tamam", with a record of how serving ended and of the log lines
// about accepting.
class KabulTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_ = std::make_shared<HttpSunucu>(
        io_, [](Istek&, Yanit& yanit) -> Beklenen<void> { co_await duzHataYaz(yanit, 200, "tamam"); });
    asio::ip::tcp::acceptor ln(io_);
    ASSERT_FALSE(platform::dinleyiciAc(ln, {asio::ip::make_address("127.0.0.1"), 0}));
    dinleyiciTanitici_ = ln.native_handle();
    srv_->sun(std::move(ln), [this](boost::system::error_code hata) { durdu_.set_value(hata); });
    port_ = srv_->port();
    ag_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    srv_->kapat();
    is_.reset();
    io_.stop();
    ag_.join();
  }
  unsigned kabulSatiri() const {
    unsigned n = 0;
    for (auto const& satir : log_.satirlar()) n += satir.find("kabul edilemedi") != std::string::npos;
    return n;
  }

  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> is_{io_.get_executor()};
  std::shared_ptr<HttpSunucu> srv_;
  std::promise<boost::system::error_code> durdu_;
  std::thread ag_;
  unsigned short port_ = 0;
  int dinleyiciTanitici_ = -1;
  LogYakalayici log_;
};

}  // namespace

// Out of descriptors: the connections that wait in the listener's queue cannot be accepted. Serving
// goes on, the failure is logged once and not once per attempt, and once descriptors are there
// again the waiting clients are answered.
TEST_F(KabulTest, TanitiniciKalmayincaSunmayaDevamEder) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks open descriptors (a pipe to probe memory) and report nonsense
  // without them; the plain build runs this test.
  GTEST_SKIP() << "needs descriptors the sanitizer runtime takes";
#endif
  asio::io_context io;
  std::vector<asio::ip::tcp::socket> istemciler;
  rlimit once{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &once), 0);
  // The clients' sockets are made before the limit falls and connect after it: the connections
  // then wait in the listener's queue, and every accept fails.
  for (int i = 0; i < 3; ++i) istemciler.emplace_back(io).open(asio::ip::tcp::v4());
  // A descriptor takes the lowest free number, which must lie below the limit: with the limit at
  // the lowest free number, no new descriptor can be had.
  int const bos = ::dup(0);
  ASSERT_GE(bos, 0);
  ::close(bos);
  rlimit dar = once;
  dar.rlim_cur = static_cast<rlim_t>(bos);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &dar), 0);
  for (auto& s : istemciler) yereleBaglan(s, port_);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &once), 0);

  EXPECT_EQ(durdu_.get_future().wait_for(0s), std::future_status::timeout) << "serving ended";
  EXPECT_EQ(kabulSatiri(), 1u);
  for (auto& s : istemciler) {
    asio::write(s, asio::buffer(std::string_view("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
    std::string gelen;
    boost::system::error_code hata;
    gelen = sonunaKadarOku(s, hata);
    EXPECT_TRUE(gelen.starts_with("HTTP/1.1 200 ")) << gelen;
    EXPECT_TRUE(gelen.ends_with("\r\n\r\ntamam\n")) << gelen;
  }
}

// A failure of the listener itself (here: shut down under the server) ends serving and is reported
// once, with its code.
TEST_F(KabulTest, DinleyiciBozulursaSunmaBitipBildirilir) {
  ASSERT_EQ(::shutdown(dinleyiciTanitici_, SHUT_RDWR), 0);
  auto gelecek = durdu_.get_future();
  ASSERT_EQ(gelecek.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(gelecek.get());
  EXPECT_EQ(kabulSatiri(), 0u);
}

// Every code the system uses for a connection lost before accept, or for a passing shortage, keeps
// the loop going; anything else is the listener's own failure.
TEST(KabulHatasi, KodlarSiniflanir) {
  using platform::KabulHatasi;
  struct Satir {
    int kod;
    KabulHatasi tur;
  };
  Satir const satirlar[] = {
      {ECONNABORTED, KabulHatasi::baglanti}, {ECONNRESET, KabulHatasi::baglanti},   {EPROTO, KabulHatasi::baglanti},
      {ENETDOWN, KabulHatasi::baglanti},     {EHOSTUNREACH, KabulHatasi::baglanti}, {EPERM, KabulHatasi::baglanti},
      {EMFILE, KabulHatasi::kitlik},         {ENFILE, KabulHatasi::kitlik},         {ENOBUFS, KabulHatasi::kitlik},
      {ENOMEM, KabulHatasi::kitlik},         {EBADF, KabulHatasi::dinleyici},       {EINVAL, KabulHatasi::dinleyici},
      {ENOTSOCK, KabulHatasi::dinleyici},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::strerror(s.kod));
    EXPECT_EQ(platform::kabulHatasiTuru({s.kod, boost::system::system_category()}), s.tur);
  }
  EXPECT_EQ(platform::kabulHatasiTuru(boost::asio::error::operation_aborted), KabulHatasi::dinleyici);
  EXPECT_EQ(platform::kabulHatasiTuru(boost::beast::http::error::end_of_stream), KabulHatasi::dinleyici);
}

// When the listener itself fails while serving, the instance does not pretend: the log says why
// and the status shows that nothing is served at the address.
TEST(SunucuDurdu, DinleyiciBozulunca_DurumDurduOlur) {
  std::mutex mu;
  std::vector<std::string> durumlar;
  LogYakalayici log;
  sunucu s{"t"};
  s.durumAyarlayiciBagla([&](std::string const& metin) {
    std::lock_guard k(mu);
    durumlar.push_back(metin);
  });
  Config cfg = varsayilanConfig();
  ASSERT_NE(bosPortaBaslat(cfg, [&s](Config const& c) { return s.ilkBaslat(c); }), 0);
  // The instance's listener, found among this process's descriptors by its port.
  int dinleyici = -1;
  for (auto const& g : fs::directory_iterator("/proc/self/fd")) {
    int const fd = std::stoi(g.path().filename().string());
    sockaddr_in adres{};
    socklen_t uzunluk = sizeof adres;
    int dinliyor = 0;
    socklen_t boy = sizeof dinliyor;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&adres), &uzunluk) == 0 && adres.sin_family == AF_INET &&
        ntohs(adres.sin_port) == s.port() && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &dinliyor, &boy) == 0 &&
        dinliyor) {
      dinleyici = fd;
    }
  }
  ASSERT_GE(dinleyici, 0);
  ASSERT_EQ(::shutdown(dinleyici, SHUT_RDWR), 0);
  auto const son = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      std::lock_guard k(mu);
      if (!durumlar.empty() || std::chrono::steady_clock::now() > son) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard k(mu);
  EXPECT_EQ(durumlar, std::vector<std::string>{"Durdu: " + cfg.Dinle});
  auto const loglar = log.olaylar();
  ASSERT_EQ(loglar.size(), 1u);
  EXPECT_NE(loglar[0].find(" sunucu durdu: "), std::string::npos) << loglar[0];
}
