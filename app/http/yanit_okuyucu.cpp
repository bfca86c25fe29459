#include "http/yanit_okuyucu.hpp"

#include "http/istemci_hatasi.hpp"

#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>

#include <utility>

namespace istemci {

namespace {

constexpr std::size_t govdeTamponuBoyu = 16 * 1024;
// A redirect's body up to this size is read off so that its connection can be reused; a larger one
// costs less to drop with its connection.
constexpr std::size_t azamiAtilanGovde = 64 * 1024;

class GelenYanitGercek final : public GelenYanit {
 public:
  GelenYanitGercek(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b)
      : baglantilar_(std::move(havuz)), b_(std::move(b)) {}

  ~GelenYanitGercek() override {
    if (!hata_) baglantilar_->birak(std::move(b_));
  }

  unsigned durum() const override { return b_->Ayristirici->durum(); }
  bool bittiMi() const override { return !hata_ && b_->Ayristirici->is_done(); }

  asio::mutable_buffer tampon() override {
    if (!b_->GovdeTamponu) b_->GovdeTamponu = std::make_unique_for_overwrite<char[]>(govdeTamponuBoyu);
    return asio::buffer(b_->GovdeTamponu.get(), govdeTamponuBoyu);
  }

  Beklenen<boost::system::result<std::size_t>> oku(asio::mutable_buffer tampon) override;

 private:
  // A broken reply ends its connection: what is left of it cannot be told from the next reply.
  error_code kes(error_code ec) {
    hata_ = ec;
    b_->kes();
    return hata_;
  }

  std::shared_ptr<BaglantiHavuzu> baglantilar_;
  std::unique_ptr<Baglanti> b_;
  error_code hata_;
};

Beklenen<boost::system::result<std::size_t>> GelenYanitGercek::oku(asio::mutable_buffer tampon) {
  if (hata_) co_return hata_;
  auto& p = *b_->Ayristirici;
  if (tampon.size() == 0) co_return std::size_t{0};
  // A read can end on framing alone (a chunk header), so keep going until body bytes arrive.
  while (!p.is_done()) {
    p.hedef(tampon);
    // Bytes that came with the header (usually the whole of a short answer) are parsed first,
    // without another trip through the event loop.
    error_code ec = ayristir(*b_);
    if (ec == http::error::need_more) ec = co_await okuVeAyristir(*b_);
    if (ec == http::error::need_buffer) ec = {};
    if (ec) co_return kes(ec);
    if (std::size_t const alinan = tampon.size() - p.hedefKalan(); alinan != 0) co_return alinan;
  }
  co_return std::size_t{0};
}

}  // namespace

error_code ayristir(Baglanti& b) {
  if (b.Tampon.size() == 0) return http::error::need_more;
  error_code ec;
  b.Tampon.consume(b.Ayristirici->put(b.Tampon.data(), ec));
  return ec;
}

asio::mutable_buffer okumaYeri(Baglanti& b) { return b.Tampon.prepare(beast::read_size(b.Tampon, 64 * 1024)); }

error_code okunaniAyristir(Baglanti& b, error_code okec, std::size_t n) {
  if (b.ZamanAsti) return IstemciHatasi::zamanAsimi;
  b.Tampon.commit(n);
  if (okec == asio::error::eof) {
    // The server closed: the end of a reply framed by the close, or a reply cut short.
    if (!b.Ayristirici->got_some()) return http::error::end_of_stream;
    error_code ec;
    b.Ayristirici->put_eof(ec);
    return ec;
  }
  if (okec) return okec;
  return ayristir(b);
}

Beklenen<error_code> okuVeAyristir(Baglanti& b) {
  error_code ec = http::error::need_more;
  while (ec == http::error::need_more) {
    auto [okec, n] = co_await b.Soket.async_read_some(okumaYeri(b), hatayla);
    ec = okunaniAyristir(b, okec, n);
  }
  co_return ec;
}

Beklenen<void> bosalt(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b) {
  auto const& p = *b->Ayristirici;
  if (havuz->Kapali || !p.keep_alive()) co_return;
  if (auto uzunluk = p.content_length(); uzunluk && *uzunluk > azamiAtilanGovde) co_return;
  // Read as a caller reads a reply, into the connection's own buffer (the frame stays small enough
  // for the frames Asio keeps for reuse): the connection goes back to the pool when the body ended.
  GelenYanitGercek yanit(std::move(havuz), std::move(b));
  std::size_t atilan = 0;
  while (!yanit.bittiMi()) {
    if (atilan > azamiAtilanGovde) co_return;
    auto n = co_await yanit.oku(yanit.tampon());
    if (!n) co_return;
    atilan += *n;
  }
}

std::unique_ptr<GelenYanit> gelenYanit(std::shared_ptr<BaglantiHavuzu> havuz, std::unique_ptr<Baglanti> b) {
  return std::make_unique<GelenYanitGercek>(std::move(havuz), std::move(b));
}

}  // namespace istemci
