/*
 * Carries out the shared test helpers. Socket work runs as asynchronous steps with a deadline, so
 * a peer that stays silent ends a step instead of blocking the whole run. The HTTP client is built
 * in layers: httpGet fills in defaults for istekGonder, which has istekMetni write the text and
 * hamIstek send it on a fresh connection. The caller's place is handed down through them, so a
 * hang is reported at the test's line. The log catcher stands apart and guards its lines with a
 * mutex, as any thread may log.
 */
#include "yardimci.hpp"

#include "platform/platform.hpp"
#include "temel/log.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// create_directories does not complain about a folder that already exists, so being fresh rests on
// the name: the random number separates processes, the counter separates folders within one.
GeciciKlasor::GeciciKlasor() {
  static std::atomic<unsigned> sayac{0};
  std::random_device rd;
  auto ad = "senvar-test-" + std::to_string(rd()) + "-" + std::to_string(sayac++);
  auto p = std::filesystem::temp_directory_path() / ad;
  std::filesystem::create_directories(p);
  // The bytes are copied from char8_t to char unchanged, which keeps yol_ in UTF-8 whatever narrow
  // encoding the system uses.
  auto u8 = p.u8string();
  yol_.assign(u8.begin(), u8.end());
}

GeciciKlasor::~GeciciKlasor() {
  std::error_code yoksay;
  std::u8string u8(yol_.begin(), yol_.end());
  // The overload with an error code is needed because an exception leaving a destructor ends the
  // program. A folder that cannot be removed is left behind silently.
  std::filesystem::remove_all(std::filesystem::path(u8), yoksay);
}

std::string GeciciKlasor::alt(std::string_view ad) const { return yol_ + "\\" + std::string(ad); }

unsigned short bosPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// A refused connection is an ordinary "false" here, but one still undecided at the deadline also
// fails the test.
bool baglanabilirMi(unsigned short port) {
  asio::io_context io;
  asio::ip::tcp::socket soket(io);
  boost::system::error_code hata;
  asio::ip::tcp::endpoint const uc(asio::ip::make_address("127.0.0.1"), port);
  adimBekle(soket, [&](auto bitis) { soket.async_connect(uc, bitis); }, hata);
  return !hata;
}

void yereleBaglan(asio::ip::tcp::socket& soket, unsigned short port, CagriYeri yer) {
  asio::ip::tcp::endpoint const uc(asio::ip::make_address("127.0.0.1"), port);
  adimBekle(soket, [&](auto bitis) { soket.async_connect(uc, bitis); }, kAdimSuresi, yer);
}

void hepsiniYaz(asio::ip::tcp::socket& soket, std::string_view veri, CagriYeri yer) {
  // asio::buffer does not copy veri. That holds because the step has ended, by itself or by the
  // close at the deadline, before this returns.
  adimBekle(soket, [&](auto bitis) { asio::async_write(soket, asio::buffer(veri), bitis); }, kAdimSuresi, yer);
}

std::string sonunaKadarOku(asio::ip::tcp::socket& soket, boost::system::error_code& hata, CagriYeri yer) {
  std::string gelen;
  // With no size to stop at, the read ends only with an error, so eof in hata is the normal end
  // and not a failure.
  adimBekle(soket, [&](auto bitis) { asio::async_read(soket, asio::dynamic_buffer(gelen), bitis); }, hata, kAdimSuresi,
            yer);
  return gelen;
}

std::pair<std::string, bool> kapananaKadarOku(asio::ip::tcp::socket& soket, std::chrono::steady_clock::duration sure) {
  std::string gelen;
  boost::system::error_code hata;
  std::size_t adet = 0;
  // The cast is right only for a socket made on an io_context, which must not be running in
  // another thread.
  auto& io = static_cast<asio::io_context&>(soket.get_executor().context());
  bool const kapandi = adimSuresinde(
      io, soket, [&](auto bitis) { asio::async_read(soket, asio::dynamic_buffer(gelen), bitis); }, hata, adet, sure);
  return {gelen, kapandi};
}

bool bitenKadarCalistir(asio::io_context& io, std::chrono::steady_clock::duration sure, CagriYeri yer) {
  // A context that ran out of work earlier stays stopped, and run_for would return at once without
  // the restart.
  io.restart();
  io.run_for(sure);
  // run_for returns in both cases; only running out of work leaves the context stopped, while
  // running out of time does not.
  if (io.stopped()) return true;
  ADD_FAILURE_AT(yer.Dosya, yer.Satir)
      << "work was left after " << std::chrono::duration_cast<std::chrono::milliseconds>(sure).count()
      << " ms: taken for a hang";
  return false;
}

bool kosulBekle(std::function<bool()> const& kosul, std::chrono::steady_clock::duration sure) {
  auto const son = std::chrono::steady_clock::now() + sure;
  while (!kosul()) {
    // Asks once more after the deadline, because the condition may have come true while this
    // thread slept.
    if (std::chrono::steady_clock::now() >= son) return kosul();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

asio::ip::tcp::acceptor yerelDinleyici(asio::io_context& io) {
  asio::ip::tcp::acceptor dinleyici(io);
  EXPECT_FALSE(platform::dinleyiciAc(dinleyici, {asio::ip::make_address("127.0.0.1"), 0}));
  return dinleyici;
}

unsigned short bosPortaBaslat(Config& cfg, std::function<MetinliHata(Config const&)> const& baslat, std::string_view host) {
  MetinliHata hata;
  // Any error leads to another try, not just a taken port, so a setting that baslat rejects is
  // tried 20 times before the last error is reported. The 0 returned then is what callers must
  // check.
  for (int deneme = 0; deneme < 20; ++deneme) {
    unsigned short const port = bosPort();
    cfg.Dinle = std::string(host) + ":" + std::to_string(port);
    hata = baslat(cfg);
    if (!hata) return port;
  }
  ADD_FAILURE() << "no free port to start on: " << hata.Metin;
  return 0;
}

std::string HamYanit::baslik(std::string const& ad) const {
  auto it = Basliklar.find(ad);
  return it == Basliklar.end() ? "" : it->second;
}

// A failed connect or write gives the empty reply, with Durum 0 and Tamam false. If the headers
// arrived but the body broke off, the status, the headers and the part received are kept, and only
// Tamam tells the difference.
HamYanit hamIstek(unsigned short port, std::string_view istek, CagriYeri yer) {
  HamYanit sonuc;
  asio::io_context io;
  asio::ip::tcp::socket soket(io);
  boost::system::error_code hata;
  asio::ip::tcp::endpoint const uc(asio::ip::make_address("127.0.0.1"), port);
  adimBekle(soket, [&](auto bitis) { soket.async_connect(uc, bitis); }, hata, kAdimSuresi, yer);
  if (hata) return sonuc;
  adimBekle(soket, [&](auto bitis) { asio::async_write(soket, asio::buffer(istek), bitis); }, hata, kAdimSuresi, yer);
  if (hata) return sonuc;
  beast::flat_buffer tampon;
  tampon.reserve(64 * 1024);
  http::response_parser<http::string_body> ayr;
  // Lifts the parser's default limit, which would turn a large body into an error.
  ayr.body_limit(boost::none);
  // A reply to HEAD may state a length but carries no body; without this the parser would wait for
  // bytes that never come.
  ayr.skip(istek.starts_with("HEAD "));
  adimBekle(soket, [&](auto bitis) { http::async_read(soket, tampon, ayr, bitis); }, hata, kAdimSuresi, yer);
  if (ayr.is_header_done()) {
    auto const& m = ayr.get();
    sonuc.Durum = m.result_int();
    for (auto const& f : m) {
      std::string ad(f.name_string());
      // tolower is undefined for negative values, hence the cast to unsigned char first.
      for (auto& c : ad) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      sonuc.Basliklar.emplace(ad, std::string(f.value()));
    }
    sonuc.Govde = m.body();
  }
  sonuc.Tamam = !hata;
  return sonuc;
}

std::string istekMetni(unsigned short port, std::string_view yontem, std::string_view hedef,
                       std::string_view ekBasliklar, std::string_view govde, bool kapat, std::string_view host) {
  std::string metin = std::string(yontem) + " " + std::string(hedef) + " HTTP/1.1\r\nHost: ";
  metin += host.empty() ? "127.0.0.1:" + std::to_string(port) : std::string(host);
  metin += "\r\n";
  if (kapat) metin += "Connection: close\r\n";
  // Added exactly as given: a line without its own "\r\n" would run into the next one, and a
  // Content-Length in it stands beside the one written below.
  metin += ekBasliklar;
  if (!govde.empty() || yontem == "POST") metin += "Content-Length: " + std::to_string(govde.size()) + "\r\n";
  metin += "\r\n";
  metin += govde;
  return metin;
}

HamYanit istekGonder(unsigned short port, std::string_view yontem, std::string_view hedef, std::string_view ekBasliklar,
                     std::string_view govde, bool kapat, std::string_view host, CagriYeri yer) {
  // The text made here lives until the whole call is over, so hamIstek's view of it stays valid.
  return hamIstek(port, istekMetni(port, yontem, hedef, ekBasliklar, govde, kapat, host), yer);
}

HamYanit httpGet(unsigned short port, std::string_view hedef, std::string_view ekBasliklar, CagriYeri yer) {
  return istekGonder(port, "GET", hedef, ekBasliklar, "", true, "", yer);
}

LogYakalayici::LogYakalayici() {
  logAliciAyarla([this](std::string_view satir) {
    std::lock_guard k(mu_);
    satirlar_.emplace_back(satir);
  });
}

// Takes the receiver away before the mutex and the lines are destroyed, since the lambda holds
// this.
LogYakalayici::~LogYakalayici() { logAliciAyarla(nullptr); }

std::vector<std::string> LogYakalayici::satirlar() const {
  std::lock_guard k(mu_);
  return satirlar_;
}

std::vector<std::string> LogYakalayici::olaylar() const {
  std::vector<std::string> sonuc;
  // satirlar() returns a copy, so moving lines out of it leaves satirlar_ whole. It also takes the
  // lock itself; holding mu_ here as well would deadlock.
  for (auto& satir : satirlar()) {
    if (satir.find(" dinleniyor: ") == std::string::npos) sonuc.push_back(std::move(satir));
  }
  return sonuc;
}

// The stamp is 10 + 1 + 8 + 1 = 20 characters, so substr(20) starts at the message and keeps its
// line feed. A line shorter than that would make substr throw.
std::vector<std::string> LogYakalayici::mesajlar() const {
  std::vector<std::string> mesajlar;
  // "2006/01/02 15:04:05 " before each message.
  for (auto const& satir : satirlar()) mesajlar.push_back(satir.substr(20));
  return mesajlar;
}
