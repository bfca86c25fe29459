#include "http/istemci_baglantisi.hpp"

#include "http/baglanti_sirasi.hpp"
#include "http/istemci_hatasi.hpp"
#include "temel/unicode.hpp"

#include "platform/baglanti_secenegi.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/read_size.hpp>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace istemci {

namespace {

using asio::ip::tcp;

constexpr std::size_t govdeTamponuBoyu = 16 * 1024;

// Resolving runs on Asio's own resolver thread and cannot be interrupted; the exchange stops
// waiting when the watcher ends the connection and leaves the lookup to finish into the shared
// state.
Beklenen<boost::system::result<tcp::resolver::results_type>> coz(Baglanti& b, std::string ad, std::uint16_t port) {
  struct Cozum {
    explicit Cozum(AgYurutucu const& ex) : Cozucu(ex), Saat(ex) {}
    tcp::resolver Cozucu;
    Zamanlayici Saat;
    error_code HataKodu;
    tcp::resolver::results_type Uclar;
    bool Bitti = false;
  };
  auto c = std::make_shared<Cozum>(b.Soket.get_executor());
  c->Saat.expires_at(Zaman::max());
  c->Cozucu.async_resolve(ad, std::to_string(port), tcp::resolver::numeric_service,
                          [c](error_code ec, tcp::resolver::results_type sonuc) {
                            c->HataKodu = ec;
                            c->Uclar = std::move(sonuc);
                            c->Bitti = true;
                            c->Saat.cancel();
                          });
  b.CozumSaati = &c->Saat;
  co_await c->Saat.async_wait(hatayla);
  b.CozumSaati = nullptr;
  if (!c->Bitti) {
    c->Cozucu.cancel();
    co_return IstemciHatasi::zamanAsimi;
  }
  if (c->HataKodu) co_return c->HataKodu;
  co_return std::move(c->Uclar);
}

// Requests and replies go out in small writes; waiting to merge them only adds latency.
error_code baglandi(TcpSoketi& soket, error_code ec) {
  if (!ec) {
    error_code yoksay;
    soket.set_option(tcp::no_delay(true), yoksay);
    soket.non_blocking(true, yoksay);
  }
  return ec;
}

// Connects to one address. The socket is opened here rather than by the connect, so that a
// loopback target gets the system's fast-fail option first: on Windows a refused connect would
// otherwise be retried for about two seconds, and a search server that is switched off would
// cost every search that long before its failure.
Beklenen<error_code> ucaBaglan(TcpSoketi& soket, tcp::endpoint const& uc) {
  error_code ec;
  if (soket.is_open()) soket.close(ec);
  soket.open(uc.protocol(), ec);
  if (ec) co_return ec;
  // A system without the option connects as it always has.
  if (uc.address().is_loopback()) (void)platform::yerelBaglantiHazirla(soket.native_handle());
  auto [baglantiHatasi] = co_await soket.async_connect(uc, hatayla);
  co_return baglantiHatasi;
}

// Whether the parser has just taken the whole header of an interim reply, which a final one
// follows (RFC 9110, 15.2). A 101 ends HTTP on the connection and is no such reply.
bool araYanitMi(CevapAyristirici const& p) {
  return p.is_header_done() && p.durum() / 100 == 1 && p.durum() != 101;
}

// Where the next read from the socket goes.
asio::mutable_buffer okumaYeri(Baglanti& b) { return b.Tampon.prepare(beast::read_size(b.Tampon, 64 * 1024)); }

// Takes in what one read into `okumaYeri` brought, or how it failed, and parses it.
error_code okunaniAyristir(Baglanti& b, error_code okumaHatasi, std::size_t n) {
  if (b.ZamanAsti) return IstemciHatasi::zamanAsimi;
  b.Tampon.commit(n);
  if (okumaHatasi == asio::error::eof) {
    // The server closed: the end of a reply framed by the close, or a reply cut short.
    if (!b.Ayristirici->got_some()) return http::error::end_of_stream;
    error_code ec;
    b.Ayristirici->put_eof(ec);
    return ec;
  }
  if (okumaHatasi) return okumaHatasi;
  return ayristir(b);
}

}  // namespace

void Baglanti::kes() {
  error_code yoksay;
  Soket.close(yoksay);
  if (CozumSaati) CozumSaati->cancel();
}

Beklenen<error_code> baglan(Baglanti& b, boost::urls::url_view u, std::uint16_t port) {
  switch (u.host_type()) {
    case boost::urls::host_type::ipv4: {
      tcp::endpoint uc(asio::ip::address_v4(u.host_ipv4_address().to_uint()), port);
      co_return baglandi(b.Soket, co_await ucaBaglan(b.Soket, uc));
    }
    case boost::urls::host_type::ipv6: {
      tcp::endpoint uc(asio::ip::address_v6(u.host_ipv6_address().to_bytes()), port);
      co_return baglandi(b.Soket, co_await ucaBaglan(b.Soket, uc));
    }
    case boost::urls::host_type::name: {
      auto sonuc = co_await coz(b, u.host_name(), port);
      if (!sonuc) co_return sonuc.error();
      std::vector<tcp::endpoint> uclar;
      for (auto const& girdi : *sonuc) uclar.push_back(girdi.endpoint());
      baglantiSirasinaDiz(uclar);
      error_code ec = asio::error::host_not_found;
      for (auto const& uc : uclar) {
        ec = co_await ucaBaglan(b.Soket, uc);
        // Once the deadline has passed no address is left worth a try.
        if (!ec || b.ZamanAsti) break;
      }
      co_return baglandi(b.Soket, ec);
    }
    default:
      co_return IstemciHatasi::gecersizAdres;
  }
}

void Bekci::izle(Baglanti& b, Zaman son) {
  if (!b.Bekcisi) {
    b.Bekcisi = this;
    b.IzSirasi = izlenen_.size();
    izlenen_.push_back(&b);
  }
  b.Son = son;
  b.ZamanAsti = false;
  if (son < kurulu_) kur(son);
}

void Bekci::birak(Baglanti& b) {
  if (b.Bekcisi != this) return;
  Baglanti* const sonuncu = izlenen_.back();
  izlenen_[b.IzSirasi] = sonuncu;
  sonuncu->IzSirasi = b.IzSirasi;
  izlenen_.pop_back();
  b.Bekcisi = nullptr;
  if (durduruldu_ && izlenen_.empty()) saatiDurdur();
}

void Bekci::durdur() {
  asio::post(saat_.get_executor(), [bekci = shared_from_this()] {
    bekci->durduruldu_ = true;
    if (bekci->izlenen_.empty()) bekci->saatiDurdur();
  });
}

void Bekci::saatiDurdur() {
  if (kurulu_ == Zaman::max()) return;
  kurulu_ = Zaman::max();
  saat_.cancel();
}

void Bekci::kur(Zaman zaman) {
  kurulu_ = zaman;
  // Setting the time ends a wait in progress; its handler then sees operation_aborted.
  saat_.expires_at(zaman);
  saat_.async_wait([bu = weak_from_this()](error_code ec) {
    auto bekci = bu.lock();
    if (!ec && bekci) bekci->dolunca();
  });
}

void Bekci::dolunca() {
  kurulu_ = Zaman::max();
  auto const simdi = std::chrono::steady_clock::now();
  Zaman enYakin = Zaman::max();
  for (std::size_t i = 0; i < izlenen_.size();) {
    Baglanti& b = *izlenen_[i];
    if (b.Son > simdi) {
      enYakin = std::min(enYakin, b.Son);
      ++i;
      continue;
    }
    // What waits on the connection ends and reads `zamanAsti`.
    b.ZamanAsti = true;
    b.kes();
    birak(b);  // the last one takes its place: `i` is looked at again
  }
  if (enYakin != Zaman::max()) kur(enYakin);
}

bool yenidenKullanilirMi(Baglanti const& b) {
  if (!b.Ayristirici) return false;
  auto const& p = *b.Ayristirici;
  return p.is_done() && p.keep_alive() && b.Tampon.size() == 0 && b.Soket.is_open();
}

void anahtarYaz(std::string& anahtar, std::string_view host, std::uint16_t port) {
  anahtar.assign(host);
  for (char& c : anahtar) c = asciiKucuk(c);
  anahtar.push_back(':');
  char sayi[8];
  auto [son, _] = std::to_chars(sayi, sayi + sizeof sayi, port);
  anahtar.append(sayi, son);
}

std::unique_ptr<Baglanti> BaglantiHavuzu::al(std::string_view anahtar) {
  auto it = Bostakiler.find(anahtar);
  if (it == Bostakiler.end() || it->second.empty()) return nullptr;
  auto b = std::move(it->second.back());
  it->second.pop_back();
  return b;
}

void BaglantiHavuzu::birak(std::unique_ptr<Baglanti> b) {
  Bekcisi->birak(*b);
  if (Kapali || !yenidenKullanilirMi(*b)) return;
  auto& liste = Bostakiler[b->Anahtar];
  if (liste.size() >= AzamiBosBaglanti) return;
  b->Ayristirici.reset();
  liste.push_back(std::move(b));
}

void BaglantiHavuzu::kapat() {
  Kapali = true;
  Bostakiler.clear();
  Bekcisi->durdur();
}

error_code ayristir(Baglanti& b) {
  for (;;) {
    if (b.Tampon.size() == 0) return http::error::need_more;
    error_code ec;
    b.Tampon.consume(b.Ayristirici->put(b.Tampon.data(), ec));
    if (ec || !araYanitMi(*b.Ayristirici)) return ec;
    // Passed on, the interim reply would be taken for the final one, and the final one for the
    // reply to the connection's next request.
    b.yanitiBekle();
    b.AraYanitGeldi = true;
  }
}

Beklenen<error_code> okuVeAyristir(Baglanti& b) {
  error_code ec = http::error::need_more;
  while (ec == http::error::need_more) {
    auto [okumaHatasi, n] = co_await b.Soket.async_read_some(okumaYeri(b), hatayla);
    ec = okunaniAyristir(b, okumaHatasi, n);
  }
  co_return ec;
}

}  // namespace istemci

GelenYanit& GelenYanit::operator=(GelenYanit&& diger) noexcept {
  if (this != &diger) {
    birak();
    havuz_ = std::move(diger.havuz_);
    b_ = std::move(diger.b_);
    hata_ = diger.hata_;
  }
  return *this;
}

asio::mutable_buffer GelenYanit::tampon() {
  if (!b_->GovdeTamponu) b_->GovdeTamponu = std::make_unique_for_overwrite<char[]>(istemci::govdeTamponuBoyu);
  return asio::buffer(b_->GovdeTamponu.get(), istemci::govdeTamponuBoyu);
}

error_code GelenYanit::kes(error_code ec) {
  hata_ = ec;
  b_->kes();
  return hata_;
}

Beklenen<boost::system::result<std::size_t>> GelenYanit::oku(asio::mutable_buffer tampon) {
  if (hata_) co_return hata_;
  auto& p = *b_->Ayristirici;
  if (tampon.size() == 0) co_return std::size_t{0};
  // A read can end on framing alone (a chunk header), so keep going until body bytes arrive.
  while (!p.is_done()) {
    p.hedef(tampon);
    // Bytes that came with the header (usually the whole of a short answer) are parsed first,
    // without another trip through the event loop.
    error_code ec = istemci::ayristir(*b_);
    if (ec == http::error::need_more) ec = co_await istemci::okuVeAyristir(*b_);
    if (ec == http::error::need_buffer) ec = {};
    if (ec) co_return kes(ec);
    if (std::size_t const alinan = tampon.size() - p.hedefKalan(); alinan != 0) co_return alinan;
  }
  co_return std::size_t{0};
}
