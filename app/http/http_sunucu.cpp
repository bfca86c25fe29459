#include "http/http_sunucu.hpp"

#include "http/baslik_okuma.hpp"
#include "platform/gonderim_kuyrugu.hpp"
#include "platform/platform.hpp"
#include "temel/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/system/errc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr std::size_t bostaTampon = 4 * 1024;

// A close that sends a reset and leaves nothing behind (no FIN, no TIME_WAIT): SO_LINGER on with
// no time. Every accepted connection is closed so unless it ends in the orderly way after the
// client's own close; so a connection cut off (a restart, the end of the process) is reset too.
template <class Soket>
void sifirlayarakKapanacak(Soket& soket) {
  error_code yoksay;
  soket.set_option(asio::socket_base::linger(true, 0), yoksay);
}

// The orderly close, whose FIN follows every byte written.
template <class Soket>
void duzgunKapanacak(Soket& soket) {
  error_code yoksay;
  soket.set_option(asio::socket_base::linger(false, 0), yoksay);
}

}  // namespace

HttpSunucu::HttpSunucu(asio::io_context& io, Isleyici isleyici, SunucuSinirlari sinirlar)
    : io_(io),
      isleyici_(std::move(isleyici)),
      sinirlar_(std::move(sinirlar)),
      sinir_(sinirlar_.AzamiBaglanti, sinirlar_.AsgariHiz, sinirlar_.GondermeSuresi, platform::onaylanmamisBaytlar),
      butce_(sinirlar_.GovdeButcesi),
      ayarButcesi_(sinirlar_.AyarButcesi),
      baslikButcesi_(sinirlar_.BaslikButcesi),
      nobetSaati_(io) {}

void HttpSunucu::sun(asio::ip::tcp::acceptor dinleyici, std::function<void(error_code)> durdu) {
  error_code hata;
  port_ = dinleyici.local_endpoint(hata).port();
  dinleyici_.emplace(std::move(dinleyici));
  durdu_ = std::move(durdu);
  asio::co_spawn(
      io_, [self = shared_from_this()] { return self->kabulDongusu(); },
      [self = shared_from_this()](std::exception_ptr e) {
        if (!e) return;
        logYaz("sunucu durdu: beklenmeyen hata");
        if (!self->kapali_ && self->durdu_) self->durdu_(make_error_code(boost::system::errc::io_error));
      });
}

Beklenen<void> HttpSunucu::kabulDongusu() {
  // A failure that concerns one incoming connection never ends serving: it is logged (a burst at
  // most once a second) and the next connection accepted; after a shortage of descriptors or
  // memory the loop waits first, 5 ms doubling up to 1 s, so that it does not spin while the
  // shortage lasts. Only the close or a failure of the listener itself ends the loop.
  using Sure = std::chrono::steady_clock::duration;
  constexpr Sure ilkBekleme = std::chrono::milliseconds(5);
  constexpr Sure sonBekleme = std::chrono::seconds(1);
  Sure bekleme{};
  SeyrekLog kabulLogu(std::chrono::seconds(1));
  for (;;) {
    // The connection's socket is bound to the network thread's executor itself (see `AgYurutucu`).
    auto [hata, soket] = co_await dinleyici_->async_accept(io_, hatayla);
    if (kapali_) {
      // Accepted just before the close: cut off like the server's other connections.
      if (!hata) sifirlayarakKapanacak(soket);
      co_return;
    }
    platform::KabulHatasi tur = platform::KabulHatasi::baglanti;
    if (!hata && !co_await yerBekle()) {
      if (kapali_) {
        sifirlayarakKapanacak(soket);
        co_return;
      }
      // Every connection moves, or waits on its handler: the new one is closed unanswered, which
      // costs nothing more while the load lasts; the client may try again.
      error_code yoksay;
      soket.close(yoksay);
      sinirLogu_.yaz("bağlantı sınırı dolu: yeni bağlantı kapatıldı");
      continue;
    }
    if (!hata) {
      try {
        asio::co_spawn(io_, oturum(std::move(soket)), [](std::exception_ptr e) {
          if (e) logYaz("bağlantı beklenmeyen bir hatayla kapandı");
        });
        if (!nobetVar_) {
          nobetVar_ = true;
          asio::co_spawn(io_, nobetDongusu(), [self = shared_from_this()](std::exception_ptr e) {
            self->nobetVar_ = false;
            if (e) logYaz("bağlantıların nöbeti beklenmeyen bir hatayla bitti");
          });
        }
        bekleme = {};
        continue;
      } catch (std::bad_alloc const&) {
        // No memory for the connection's frame: it is dropped, and the loop waits like for any
        // other shortage.
        hata = make_error_code(boost::system::errc::not_enough_memory);
        tur = platform::KabulHatasi::kitlik;
      }
    } else {
      tur = platform::kabulHatasiTuru(hata);
    }
    if (tur == platform::KabulHatasi::dinleyici) {
      dinleyiciBozuk_ = true;
      if (durdu_) durdu_(hata);
      co_return;
    }
    kabulLogu.yaz("bağlantı kabul edilemedi: " + platform::hataMetni(hata));
    if (tur == platform::KabulHatasi::kitlik) {
      bekleme = bekleme == Sure{} ? ilkBekleme : std::min(bekleme * 2, sonBekleme);
      asio::steady_timer bekle(io_, bekleme);
      co_await bekle.async_wait(hatayla);
      if (kapali_) co_return;
    }
  }
}

Beklenen<void> HttpSunucu::oturum(TcpSoketi soket) {
  auto self = shared_from_this();
  sifirlayarakKapanacak(soket);
  TcpAkimi akim(std::move(soket));
  if (kapali_) co_return;
  // Replies leave in several writes (header, pieces); waiting to merge them only adds latency.
  error_code yoksay;
  akim.socket().set_option(asio::ip::tcp::no_delay(true), yoksay);
  // Replies are first written without waiting (see `Yanit`): a write that would have to wait then
  // says so instead of blocking the network thread.
  akim.socket().non_blocking(true, yoksay);
  baglantilar_.insert(&akim);
  struct Kayit {
    HttpSunucu& Sunucu;
    TcpAkimi* Akim;
    ~Kayit() { Sunucu.baglantilar_.erase(Akim); }
  } kayit{*this, &akim};
  // Closed when the cap needs its room or its reply stopped moving.
  BaglantiSiniri::Uye uye(
      sinir_,
      [&akim] {
        error_code yoksay;
        akim.socket().cancel(yoksay);
        akim.socket().shutdown(TcpSoketi::shutdown_both, yoksay);
        akim.close();
      },
      akim.socket().native_handle());
  // The generation's handler stays alive for this connection even when the server is closed.
  Isleyici isleyici = isleyici_;
  beast::flat_buffer tampon;
  // The replies' header text, written anew for each reply into the same buffer.
  std::string baslikMetni;
  // The first request's line and headers must arrive within the limit from the accept on, the
  // owner check included.
  akim.expires_after(sinirlar_.BaslikSuresi);
  if (!co_await sahibiDenetle(akim, uye)) {
    if (!kapali_) co_await yavasKapat(akim, tampon, uye);
    akim.close();
    co_return;
  }

  // A reply that broke off cannot be finished: the connection is reset at once.
  bool yarim = false;
  bool baslikReddi = false;
  for (bool ilk = true;; ilk = false) {
    // The others' limit runs from what follows the previous request.
    if (tampon.size() == 0 && !co_await siradakiniBekle(akim, tampon, uye, ilk)) break;
    uye.evre(Evre::baslik);
    if (!ilk) akim.expires_after(sinirlar_.BaslikSuresi);
    Istek::Ayristirici ayristirici;
    GovdeButcesi::Pay baslikPayi = baslikButcesi_.pay();
    if (!co_await basligiOku(akim, tampon, ayristirici, baslikPayi, uye, baslikReddi)) break;
    uye.evre(Evre::isleniyor);
    Istek istek(akim, tampon, ayristirici, GovdeButceleri{butce_, ayarButcesi_}, sinirlar_, &uye);
    SurenTakaslar::Kayit islenen(islenenIstek_);
    if (!co_await dagit(isleyici, istek, baslikMetni, uye, yarim) || kapali_) break;
    if (!istek.govdeBittiMi() && !co_await kalaniAt(istek)) break;
    // An idle connection keeps only a small buffer.
    if (tampon.size() == 0 && tampon.capacity() > bostaTampon) tampon.shrink_to_fit();
  }
  if (!kapali_ && !yarim) {
    co_await yavasKapat(akim, tampon, uye,
                        baslikReddi ? sinirlar_.AtilanBaslik : std::numeric_limits<std::uint64_t>::max());
  }
  akim.close();
}

Beklenen<bool> HttpSunucu::sahibiDenetle(TcpAkimi& akim, BaglantiSiniri::Uye& uye) {
  // Checked once per connection, before anything of it is read: any process of the PC reaches the
  // loopback address, and only this user's programs are served.
  if (!sinirlar_.SahipDenetimi) co_return true;
  error_code h1, h2;
  auto const istemci = akim.socket().remote_endpoint(h1);
  auto const biz = akim.socket().local_endpoint(h2);
  if (h1 || h2) co_return false;
  auto denetle = [&denetim = sinirlar_.SahipDenetimi, istemci, biz] { return denetim(istemci, biz); };
  // (A co_await inside a conditional expression is miscompiled by GCC 12.)
  platform::SahipSonucu sonuc;
  if (sinirlar_.Havuz) {
    sonuc = co_await havuzda(*sinirlar_.Havuz, denetle);
  } else {
    sonuc = denetle();
  }
  if (kapali_) co_return false;
  if (sonuc.Karar == platform::SahipKarari::izinli) co_return true;
  if (sonuc.Karar == platform::SahipKarari::bilinmiyor) {
    // Said once for the process: the system answers alike for every connection and generation.
    static std::atomic<bool> yazildi{false};
    if (!yazildi.exchange(true)) {
      logYaz("bağlantıların sahibi denetlenemiyor (" + sonuc.Neden + "): her bağlantıya hizmet ediliyor");
    }
    co_return true;
  }
  // A peer that no process owns any more has closed its end already (a probe that connects and
  // leaves): refused like another user's, but not worth a line.
  if (sonuc.Sahip) yabanciLogu_.yaz("başka bir kullanıcının bağlantısı reddedildi (sahibi " + std::to_string(*sonuc.Sahip) + ")");
  static constexpr std::string_view yanit =
      "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
      "Content-Length: 9\r\nConnection: close\r\n\r\nyetkisiz\n";
  co_await sabitYanitYaz(akim, yanit, uye);
  co_return false;
}

Beklenen<bool> HttpSunucu::siradakiniBekle(TcpAkimi& akim, beast::flat_buffer& tampon, BaglantiSiniri::Uye& uye,
                                           bool ilk) {
  // Between requests an idle keep-alive connection waits without limit; the limit starts again
  // with the next request's first byte. The first request's limit runs from the accept.
  if (!ilk) akim.expires_never();
  uye.evre(Evre::bosta);
  // The client sends its next request only once it has read the reply just written: while other
  // requests are under way, their work comes first, and the read then usually finds the request.
  if (islenenIstek_.digeriVar()) {
    co_await siraVer(akim.get_executor());
    if (kapali_) co_return false;
  }
  auto [hata, n] = co_await akim.async_read_some(tampon.prepare(4096), hatayla);
  if (hata || kapali_) co_return false;
  uye.okundu(n);
  tampon.commit(n);
  co_return true;
}

Beklenen<bool> HttpSunucu::basligiOku(TcpAkimi& akim, beast::flat_buffer& tampon, Istek::Ayristirici& ayristirici,
                                      GovdeButcesi::Pay& baslikPayi, BaglantiSiniri::Uye& uye, bool& reddedildi) {
  ayristirici.header_limit(static_cast<std::uint32_t>(sinirlar_.BaslikBoyu));
  ayristirici.body_limit(boost::none);
  auto [hata, ham] = co_await hamBaslikOku(akim, tampon, sinirlar_, baslikPayi, uye);
  if (kapali_) co_return false;
  if (!hata && ham == HamBaslik::tamam) {
    // The whole header is in the buffer: it is parsed here, without another trip through the
    // event loop.
    tampon.consume(ayristirici.put(tampon.data(), hata));
    if (!hata && !ayristirici.is_header_done()) hata = http::error::bad_version;
    if (!hata && !aktarimKodlamasiGecerliMi(ayristirici.get().base())) hata = http::error::bad_transfer_encoding;
    if (!hata && alanlarBelirsizMi(ayristirici.get().base())) hata = http::error::bad_field;
  } else if (!hata) {
    hata = ham == HamBaslik::buyuk ? http::error::header_limit : http::error::bad_line_ending;
  }
  if (!hata) {
    akim.expires_never();
    co_return true;
  }
  if (hata == beast::error::timeout || hata == http::error::end_of_stream || hata == asio::error::eof) co_return false;
  // With its length, so that the client knows the end without waiting for a close of ours (see
  // `yavasKapat`).
  std::string_view const yanit = hata == http::error::header_limit
                                     ? "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; "
                                       "charset=utf-8\r\nContent-Length: 35\r\nConnection: close\r\n\r\n"
                                       "431 Request Header Fields Too Large"
                                     : "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; "
                                       "charset=utf-8\r\nContent-Length: 15\r\nConnection: close\r\n\r\n"
                                       "400 Bad Request";
  reddedildi = true;
  co_await sabitYanitYaz(akim, yanit, uye);
  co_return false;
}

Beklenen<void> HttpSunucu::sabitYanitYaz(TcpAkimi& akim, std::string_view yanit, BaglantiSiniri::Uye& uye) {
  akim.expires_after(sinirlar_.GondermeSuresi);
  uye.evre(Evre::gonderim);
  auto [hata, n] = co_await asio::async_write(akim, asio::buffer(yanit), hatayla);
  uye.yazildi(n);
  akim.expires_never();
}

Beklenen<bool> HttpSunucu::dagit(Isleyici const& isleyici, Istek& istek, std::string& baslikMetni,
                                 BaglantiSiniri::Uye& uye, bool& yarim) {
  bool const headMi = istek.baslik().method() == http::verb::head;
  Yanit yanit(istek.akim(), headMi, istek.baglantiKalsinMi(), baslikMetni, &uye);
  if (istek.baslik().target() == "*") {
    bool const options = istek.baslik().method() == http::verb::options;
    co_await yanit.gonder(options ? 200 : 400, options ? "" : "400 Bad Request");
  } else if (!istek.hedefiCoz()) {
    yanit.basliklar().set(http::field::connection, "close");
    co_await yanit.gonder(400, "400 Bad Request");
    co_return false;
  } else {
    co_await isleyici(istek, yanit);
    if (!yanit.basladiMi()) {
      co_await yanit.gonder(200, "");
    } else if (!yanit.bittiMi()) {
      co_await yanit.basligiGonder();
    }
  }
  yarim = !yanit.bittiMi();
  co_return yanit.baglantiKalsinMi();
}

Beklenen<bool> HttpSunucu::kalaniAt(Istek& istek) {
  // What the handler left of the body is read off when it is little, so that the next request
  // starts at its first byte; otherwise the connection is given up.
  auto kalan = istek.kalanGovde();
  if (!kalan || *kalan > sinirlar_.AtilanGovde) co_return false;
  std::array<char, 8192> at;
  while (!istek.govdeBittiMi()) {
    auto okunan = co_await istek.govdeOku(asio::buffer(at));
    if (!okunan || *okunan == 0) break;
  }
  co_return istek.govdeBittiMi() && !kapali_;
}

Beklenen<void> HttpSunucu::yavasKapat(TcpAkimi& akim, beast::flat_buffer& tampon, BaglantiSiniri::Uye& uye,
                                      std::uint64_t azamiAtilan) {
  // The side that closes first keeps the connection in TIME_WAIT, and while it does, the address
  // cannot be bound again with exclusive use (Windows; here too, without SO_REUSEADDR): so the
  // client closes first. Nothing is sent meanwhile (a FIN of ours would be a first close); what
  // still comes (a body we did not read) is read off. A reset destroys what the client has not
  // acknowledged yet, so the wait for its close starts only once it has every byte; until then
  // the client may take as long as it goes on taking bytes. Where the system cannot tell what the
  // client has, a client that does not close in time gets the orderly close instead of the reset:
  // every byte then reaches it, at the cost of a TIME_WAIT here.
  using Saat = std::chrono::steady_clock;
  using namespace std::chrono_literals;
  uye.evre(Evre::kapanis);
  akim.expires_never();
  asio::steady_timer bekle(io_);
  Saat::duration aralik = 1ms;
  auto sonIlerleme = Saat::now();
  std::optional<std::uint64_t> oncekiKalan;
  std::optional<Saat::time_point> hepsiAlindi;
  std::uint64_t atilan = tampon.size();
  tampon.consume(tampon.size());
  error_code hata;
  for (;;) {
    // What came meanwhile is read off without waiting, a few reads a turn so that the others are
    // served between them; the client's close shows as the end.
    bool geldi = false;
    for (int i = 0; i < 16; ++i) {
      std::size_t const n = akim.socket().read_some(tampon.prepare(bostaTampon), hata);
      if (hata) break;
      uye.okundu(n);
      atilan += n;
      geldi = true;
      tampon.consume(tampon.size() + n);
      if (atilan > azamiAtilan) co_return;
    }
    if (!hata) hata = asio::error::would_block;
    if (hata == asio::error::eof) {
      // The client has closed: ours is the second close, in the orderly way, and what it has
      // not acknowledged yet still goes out before our FIN.
      duzgunKapanacak(akim.socket());
      co_return;
    }
    if (hata != asio::error::would_block && hata != asio::error::try_again) co_return;
    auto const simdi = Saat::now();
    auto const kalan = uye.onaylanmamis();
    if (!hepsiAlindi && (!kalan || *kalan == 0)) hepsiAlindi = simdi;
    if (hepsiAlindi) {
      // The client has every byte, or the system cannot tell: the wait for its close.
      if (simdi - *hepsiAlindi >= sinirlar_.KapanisBeklemesi) {
        if (!kalan) duzgunKapanacak(akim.socket());
        co_return;
      }
    } else {
      if (!oncekiKalan || *kalan < *oncekiKalan) {
        sonIlerleme = simdi;
        aralik = 1ms;
      }
      oncekiKalan = kalan;
      if (simdi - sonIlerleme >= sinirlar_.KapanisIlerlemesi) co_return;
    }
    // A client that is still sending is read off again at the next turn.
    bekle.expires_after(geldi ? Saat::duration::zero() : aralik);
    co_await bekle.async_wait(hatayla);
    if (kapali_) co_return;
    if (!geldi) aralik = std::min<Saat::duration>(aralik * 2, 100ms);
  }
}

Beklenen<bool> HttpSunucu::yerBekle() {
  // Connections that came all at once (a burst of a misbehaving client) have not shown their rate
  // yet: the new one waits a little, the connections' progress looked at meanwhile, rather than
  // being closed at once.
  using namespace std::chrono_literals;
  if (sinir_.yerAc()) co_return true;
  asio::steady_timer bekle(io_);
  for (int i = 0; i < 10 && !kapali_; ++i) {
    sinir_.nobet();
    bekle.expires_after(100ms);
    co_await bekle.async_wait(hatayla);
    if (!kapali_ && sinir_.yerAc()) co_return true;
  }
  co_return false;
}

Beklenen<void> HttpSunucu::nobetDongusu() {
  auto self = shared_from_this();
  while (!kapali_ && sinir_.sayi() > 0) {
    nobetSaati_.expires_after(sinirlar_.nobetAraligi());
    co_await nobetSaati_.async_wait(hatayla);
    if (kapali_) break;
    sinir_.nobet();
  }
  nobetVar_ = false;
}

void HttpSunucu::hemenKapat(bool dinleyiciKalsin) {
  if (kapali_) return;
  kapali_ = true;
  error_code yoksay;
  if (dinleyici_ && dinleyiciKalsin && !dinleyiciBozuk_) {
    // The accept under way ends (and finds the server closed); the listener itself stays open, and
    // connections that arrive meanwhile wait in its queue for the next server.
    dinleyici_->cancel(yoksay);
    devredilen_.emplace(std::move(*dinleyici_));
  } else if (dinleyici_) {
    dinleyici_->close(yoksay);
  }
  dinleyici_.reset();
  port_ = 0;
  nobetSaati_.cancel();
  for (auto* akim : baglantilar_) {
    // Windows cancels what is pending on a socket when it is closed; Wine leaves a send that waits
    // for room pending, and the reply (with the file it reads) would live on until its reader
    // goes. Cancelling first ends it on both. The close is a reset (see `sifirlayarakKapanacak`).
    akim->socket().cancel(yoksay);
    akim->close();
  }
  if (kapanisIsi_) {
    auto is = std::move(kapanisIsi_);
    is();
  }
  // The handler's generation values (the outgoing client above all) are released here, on the
  // network thread; requests still running hold their own copies.
  isleyici_ = nullptr;
}

void HttpSunucu::kapat() {
  std::promise<void> bitti;
  asio::post(io_, [self = shared_from_this(), &bitti] {
    self->hemenKapat(false);
    bitti.set_value();
  });
  bitti.get_future().wait();
}

std::optional<asio::ip::tcp::acceptor> HttpSunucu::dinleyiciyiDevret() {
  std::promise<void> bitti;
  asio::post(io_, [self = shared_from_this(), &bitti] {
    self->hemenKapat(true);
    bitti.set_value();
  });
  bitti.get_future().wait();
  // Read after the network thread is done with it.
  return std::exchange(devredilen_, std::nullopt);
}

std::size_t HttpSunucu::evredekiler(Evre evre) {
  std::promise<std::size_t> sayi;
  asio::post(io_, [self = shared_from_this(), &sayi, evre] { sayi.set_value(self->sinir_.evredekiler(evre)); });
  return sayi.get_future().get();
}
