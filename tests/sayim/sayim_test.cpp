// What one steady keep-alive request costs the server in allocations: a search passed on to the
// search server and a 4 KiB program file, each asked for again and again on one connection.
//
// The server's speed rests on two rules that no other test sees: a request in steady state
// allocates a small fixed number of blocks, and every coroutine frame and operation of a request
// fits the blocks that Asio keeps per thread for reuse (at most 255 chunks of 4 bytes, at most
// BOOST_ASIO_RECYCLING_ALLOCATOR_CACHE_SIZE of each kind). A frame that grows past that limit, a
// copy added on the request's path or a buffer no longer kept from request to request shows here
// as a count over its budget.
//
// This binary replaces the global operator new and delete, and on glibc also aligned_alloc, by
// which Asio takes a block when its per-thread cache has none that fits: so it is a program of its
// own, linked into no other test. (The Windows build counts operator new alone: see
// `asioSayilir`.) Only the server's own threads (the network thread and the job pool) are counted;
// the test's thread, which runs the client and the stand-in search server on an io_context of its
// own, marks itself as not counted.

#include "program/sunucu.hpp"

#include "config/config.hpp"
#include "platform/platform.hpp"
#include "temel/sorgu.hpp"
#include "yardimci.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Counts of the server's threads: calls and bytes of operator new, and the blocks Asio's
// recycling allocator took from the system (frames and operations that found no kept block).
struct Sayaclar {
  std::atomic<std::uint64_t> Yeni{0}, YeniBayt{0}, Asio{0}, AsioBayt{0}, AsioSinirUstu{0};
};
Sayaclar sayaclar;

// Set on the test's own thread: what it allocates is not the server's.
thread_local bool sayilmaz = false;

void yeniSay(std::size_t n) {
  if (sayilmaz) return;
  sayaclar.Yeni.fetch_add(1, std::memory_order_relaxed);
  sayaclar.YeniBayt.fetch_add(n, std::memory_order_relaxed);
}

void* ayir(std::size_t n) {
  yeniSay(n);
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  return p;
}

void* hizaliAyir(std::size_t n, std::align_val_t hiza) {
  yeniSay(n);
#ifdef _WIN32
  void* p = ::_aligned_malloc(n == 0 ? 1 : n, static_cast<std::size_t>(hiza));
#else
  void* p = ::memalign(static_cast<std::size_t>(hiza), n == 0 ? 1 : n);
#endif
  if (!p) throw std::bad_alloc();
  return p;
}

void hizaliBirak(void* p) {
#ifdef _WIN32
  ::_aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

void* operator new(std::size_t n) { return ayir(n); }
void* operator new[](std::size_t n) { return ayir(n); }
void* operator new(std::size_t n, std::nothrow_t const&) noexcept {
  try {
    return ayir(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::nothrow_t const&) noexcept { return operator new(n, std::nothrow); }
void* operator new(std::size_t n, std::align_val_t a) { return hizaliAyir(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return hizaliAyir(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { hizaliBirak(p); }
void operator delete[](void* p, std::align_val_t) noexcept { hizaliBirak(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { hizaliBirak(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { hizaliBirak(p); }

#if defined(__GLIBC__)
// Asio's recycling allocator takes its blocks with aligned_alloc on glibc. (The Windows build takes
// them with _aligned_malloc of the C runtime's DLL, which cannot be replaced: there only operator
// new is counted.)
constexpr bool asioSayilir = true;
// A block Asio asks for holds 255 chunks of 4 bytes at most, plus one byte of its own, rounded up
// to its alignment (16); a larger one is never kept for reuse, so each use of it allocates anew.
constexpr std::size_t asioSiniri = 1024;
extern "C" void* aligned_alloc(std::size_t hiza, std::size_t n) noexcept {
  if (!sayilmaz) {
    sayaclar.Asio.fetch_add(1, std::memory_order_relaxed);
    sayaclar.AsioBayt.fetch_add(n, std::memory_order_relaxed);
    if (n > asioSiniri) sayaclar.AsioSinirUstu.fetch_add(1, std::memory_order_relaxed);
  }
  return ::memalign(hiza, n);
}
#else
constexpr bool asioSayilir = false;
#endif

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::string_view koken = "https://uygulama.example";
constexpr std::size_t kokUzunlugu = 120;

// About 1 KB of JSON in the shape of a search server's answer.
std::string const& aramaGovdesi() {
  static std::string const govde = [] {
    std::string g = "{\"totalResults\":9,\"results\":[";
    for (int i = 0; i < 9; ++i) {
      if (i) g += ",";
      std::string n = "00" + std::to_string(i);
      g += "{\"type\":\"file\",\"name\":\"PARCA-" + n +
           "-FLANS-KAPAK.nc\",\"path\":\"C:\\\\CNC\\\\Programlar\\\\Musteri-" + std::to_string(i) + "\\\\Revizyon-B\"}";
    }
    return g + "]}";
  }();
  return govde;
}

// The stand-in search server: one fixed reply to every request, on keep-alive connections, with
// fixed buffers.
asio::awaitable<void> aramaBaglantisi(tcp::socket soket, std::string_view yanit) {
  std::array<char, 8192> tampon;
  std::size_t dolu = 0;
  for (;;) {
    auto [hata, n] = co_await soket.async_read_some(asio::buffer(tampon.data() + dolu, tampon.size() - dolu),
                                                    asio::as_tuple(asio::use_awaitable));
    if (hata) co_return;
    dolu += n;
    std::string_view veri(tampon.data(), dolu);
    for (auto son = veri.find("\r\n\r\n"); son != std::string_view::npos; son = veri.find("\r\n\r\n")) {
      auto [yhata, yn] = co_await asio::async_write(soket, asio::buffer(yanit), asio::as_tuple(asio::use_awaitable));
      if (yhata) co_return;
      veri.remove_prefix(son + 4);
    }
    std::copy(veri.begin(), veri.end(), tampon.begin());
    dolu = veri.size();
    if (dolu == tampon.size()) co_return;
  }
}

asio::awaitable<void> aramaSunucusu(tcp::acceptor& dinleyici, std::string_view yanit) {
  for (;;) {
    auto [hata, soket] = co_await dinleyici.async_accept(asio::as_tuple(asio::use_awaitable));
    if (hata) co_return;
    asio::co_spawn(dinleyici.get_executor(), aramaBaglantisi(std::move(soket), yanit), asio::detached);
  }
}

// One keep-alive connection to the server, driven from the test's io_context (which also serves
// the stand-in), with a deadline on every exchange.
class Baglanti {
 public:
  Baglanti(asio::io_context& io, unsigned short port) : io_(io), soket_(io) {
    soket_.connect({asio::ip::make_address("127.0.0.1"), port});
  }

  // Sends `istek` and reads one whole reply; gives its status and body, or nothing when it did not
  // come whole within the deadline. Both replies measured here carry a Content-Length.
  std::optional<std::pair<unsigned, std::string_view>> takas(std::string_view istek) {
    bool yazildi = false;
    asio::async_write(soket_, asio::buffer(istek), [&](boost::system::error_code h, std::size_t) { yazildi = !h; });
    dolu_ = 0;
    std::optional<std::pair<unsigned, std::string_view>> yanit;
    auto const son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(yazildi && (yanit = cozumle()))) {
      if (dolu_ == tampon_.size() || !oku(son)) return std::nullopt;
    }
    return yanit;
  }

 private:
  bool oku(std::chrono::steady_clock::time_point son) {
    bool bitti = false, tamam = false;
    soket_.async_read_some(asio::buffer(tampon_.data() + dolu_, tampon_.size() - dolu_),
                           [&](boost::system::error_code h, std::size_t n) {
                             bitti = true;
                             tamam = !h;
                             dolu_ += n;
                           });
    while (!bitti && std::chrono::steady_clock::now() < son) io_.run_one_until(son);
    if (!bitti) {
      soket_.cancel();
      while (!bitti) io_.run_one();
      return false;
    }
    return tamam;
  }

  // The reply in the buffer once it is whole.
  std::optional<std::pair<unsigned, std::string_view>> cozumle() const {
    std::string_view const veri(tampon_.data(), dolu_);
    auto const baslikSonu = veri.find("\r\n\r\n");
    if (baslikSonu == std::string_view::npos || veri.size() < 12) return std::nullopt;
    unsigned const durum = static_cast<unsigned>(std::atoi(std::string(veri.substr(9, 3)).c_str()));
    std::string_view const baslik = veri.substr(0, baslikSonu + 2);
    std::string_view govde = veri.substr(baslikSonu + 4);
    auto const cl = baslik.find("\r\nContent-Length: ");
    // Without a length the reply is not one of those measured: status 0 says so.
    if (cl == std::string_view::npos) return std::pair{0u, baslik};
    auto const boy = static_cast<std::size_t>(std::atoll(std::string(baslik.substr(cl + 18, 20)).c_str()));
    if (govde.size() < boy) return std::nullopt;
    return std::pair{durum, govde.substr(0, boy)};
  }

  asio::io_context& io_;
  tcp::socket soket_;
  std::array<char, 64 * 1024> tampon_;
  std::size_t dolu_ = 0;
};

// What one request costs in steady state, each figure the total over the measured requests
// divided by their number and rounded: the server's last steps of one request (after its reply
// went out) run while the client reads, and fall on either side of a reading of the counters, so
// that a total differs by one block from run to run; the figure per request does not.
struct Maliyet {
  std::uint64_t Yeni, YeniBayt, Asio, AsioBayt, AsioSinirUstu;
};

Maliyet oku() {
  return {sayaclar.Yeni.load(), sayaclar.YeniBayt.load(), sayaclar.Asio.load(), sayaclar.AsioBayt.load(),
          sayaclar.AsioSinirUstu.load()};
}

std::uint64_t istekBasina(std::uint64_t toplam, std::uint64_t adet) { return (toplam + adet / 2) / adet; }

class SayimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sayilmaz = true;
    yanit_ = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
             std::to_string(aramaGovdesi().size()) + "\r\n\r\n" + aramaGovdesi();
    asio::co_spawn(io_, aramaSunucusu(aramaDinleyici_, yanit_), asio::detached);

    // The root's path, which the request names and the server copies, is as long on every run,
    // whatever the temporary folder's random name: its bytes are counted too.
    ASSERT_LT(gecici_.yol().size(), kokUzunlugu - 8);
    kok_ = gecici_.alt(std::string(kokUzunlugu - gecici_.yol().size() - 1, 'k'));
    ASSERT_FALSE(platform::klasorOlustur(kok_));
    dosya_.resize(4096);
    for (std::size_t i = 0; i < dosya_.size(); ++i) dosya_[i] = static_cast<char>('0' + i % 43);
    ASSERT_FALSE(platform::dosyaYazAtomik(kok_ + "\\k.nc", dosya_));

    Config cfg = varsayilanConfig();
    cfg.Everything = "http://127.0.0.1:" + std::to_string(aramaDinleyici_.local_endpoint().port());
    cfg.IzinliKoken = koken;
    cfg.Kokler = std::vector<std::string>{kok_};
    // The Host of a request must name the listen address: a port of its own, not 0.
    port_ = bosPortaBaslat(cfg, [this](Config const& c) { return s_.ilkBaslat(c); });
    ASSERT_NE(port_, 0);
  }

  std::string istek(std::string_view hedef) const {
    return "GET " + std::string(hedef) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nOrigin: " + std::string(koken) + "\r\n\r\n";
  }

  // Sends `istek` `isinma` times, then `adet` times more with the counters read around them, each
  // reply checked to be `govde` with status 200.
  Maliyet olc(std::string_view istek, std::string_view govde, int isinma, int adet) {
    Baglanti b(io_, port_);
    Maliyet bas{};
    for (int i = 0; i < isinma + adet; ++i) {
      if (i == isinma) bas = oku();
      auto const yanit = b.takas(istek);
      if (!yanit) {
        ADD_FAILURE() << "istek " << i << ": yanıt süresinde gelmedi";
        return {};
      }
      if (yanit->first != 200 || yanit->second != govde) {
        ADD_FAILURE() << "istek " << i << ": durum " << yanit->first << ", gövde " << yanit->second.size()
                      << " bayt (beklenen 200, " << govde.size() << " bayt)\n"
                      << yanit->second.substr(0, 200);
        return {};
      }
    }
    Maliyet const bit = oku();
    auto const n = static_cast<std::uint64_t>(adet);
    return {istekBasina(bit.Yeni - bas.Yeni, n), istekBasina(bit.YeniBayt - bas.YeniBayt, n),
            istekBasina(bit.Asio - bas.Asio, n), istekBasina(bit.AsioBayt - bas.AsioBayt, n),
            istekBasina(bit.AsioSinirUstu - bas.AsioSinirUstu, n)};
  }

  asio::io_context io_;
  tcp::acceptor aramaDinleyici_{io_, {asio::ip::make_address("127.0.0.1"), 0}};
  std::string yanit_;
  GeciciKlasor gecici_;
  std::string kok_;
  std::string dosya_;
  sunucu s_{"0123456789abcdef0123456789abcdef"};
  unsigned short port_ = 0;
};

// The budget of one request: the figures measured on each preset's optimized build with Boost 1.81,
// the version scripts/deps installs; 50 requests of warm-up, then 400 on the same connection;
// alike on every run, under load and on one or two cores (taskset), natively and under Wine.
//  - A search: 4 blocks of operator new (the target and the two header fields the parser keeps,
//    one for the read on Beast's stream), none of Asio.
//  - A 4 KiB file: 22 blocks of operator new natively, 20 on Windows, most of them the path
//    (decoded from the query, cleaned, checked against the roots), then the pool's jobs and the
//    opened file; natively one block of Asio, the job's result posted back from a pool thread,
//    which keeps no blocks for reuse (not counted on Windows, see `asioSayilir`).
// The request's Host names a port of five digits (the system's ephemeral range), as long on every
// run. A change that lowers a figure lowers its budget in the same commit; one that raises a
// figure on purpose sets the new measurement, which the failure prints, and says why.
#ifdef _WIN32
constexpr Maliyet aramaButcesi{4, 213, 0, 0, 0};
constexpr Maliyet dosyaButcesi{20, 6720, 0, 0, 0};
#else
constexpr Maliyet aramaButcesi{4, 213, 0, 0, 0};
constexpr Maliyet dosyaButcesi{22, 10140, 1, 64, 0};
#endif

}  // namespace

TEST_F(SayimTest, KaliciBaglantidaIstekBasinaAyirmalarButcede) {
  struct Butce {
    char const* Ad;
    bool Dosya;
    Maliyet Azami;
  };
  Butce const butceler[] = {{"arama", false, aramaButcesi}, {"4 KiB dosya", true, dosyaButcesi}};
  for (auto const& b : butceler) {
    SCOPED_TRACE(b.Ad);
    std::string const hedef = b.Dosya ? "/dosya?yol=" + formKodla(kok_ + "\\k.nc") : "/?search=abc";
    Maliyet const m = olc(istek(hedef), b.Dosya ? std::string_view(dosya_) : aramaGovdesi(), 50, 400);
    auto satir = [&](char const* ne, std::uint64_t olculen, std::uint64_t azami) {
      EXPECT_LE(olculen, azami) << b.Ad << ", istek başına " << ne << ": ölçülen " << olculen << ", bütçe " << azami;
    };
    satir("operator new çağrısı", m.Yeni, b.Azami.Yeni);
    satir("operator new baytı", m.YeniBayt, b.Azami.YeniBayt);
    if (asioSayilir) {
      satir("Asio'nun sistemden aldığı blok (çerçeve ya da işlem)", m.Asio, b.Azami.Asio);
      satir("Asio'nun sistemden aldığı bayt", m.AsioBayt, b.Azami.AsioBayt);
      satir("Asio'nun saklayamayacağı büyüklükte blok", m.AsioSinirUstu, b.Azami.AsioSinirUstu);
    }
    std::printf("%s: istek başına operator new %llu çağrı / %llu bayt", b.Ad, static_cast<unsigned long long>(m.Yeni),
                static_cast<unsigned long long>(m.YeniBayt));
    if (asioSayilir) {
      std::printf(", Asio %llu blok / %llu bayt, sınır üstü %llu", static_cast<unsigned long long>(m.Asio),
                  static_cast<unsigned long long>(m.AsioBayt), static_cast<unsigned long long>(m.AsioSinirUstu));
    }
    std::printf("\n");
  }
}
