#include "http/baglanti_havuzu.hpp"

#include "temel/unicode.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <utility>

namespace istemci {

void Baglanti::kes() {
  error_code yoksay;
  soket.close(yoksay);
  if (cozumSaati) cozumSaati->cancel();
}

void Bekci::izle(Baglanti& b, Zaman son) {
  if (!b.bekci) {
    b.bekci = this;
    b.izSirasi = izlenen_.size();
    izlenen_.push_back(&b);
  }
  b.son = son;
  b.zamanAsti = false;
  if (son < kurulu_) kur(son);
}

void Bekci::birak(Baglanti& b) {
  if (b.bekci != this) return;
  Baglanti* const sonuncu = izlenen_.back();
  izlenen_[b.izSirasi] = sonuncu;
  sonuncu->izSirasi = b.izSirasi;
  izlenen_.pop_back();
  b.bekci = nullptr;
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
    if (b.son > simdi) {
      enYakin = std::min(enYakin, b.son);
      ++i;
      continue;
    }
    // What waits on the connection ends and reads `zamanAsti`.
    b.zamanAsti = true;
    b.kes();
    birak(b);  // the last one takes its place: `i` is looked at again
  }
  if (enYakin != Zaman::max()) kur(enYakin);
}

bool yenidenKullanilirMi(Baglanti const& b) {
  if (!b.ayristirici) return false;
  auto const& p = *b.ayristirici;
  return p.is_done() && p.keep_alive() && b.tampon.size() == 0 && b.soket.is_open();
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
  auto it = bos.find(anahtar);
  if (it == bos.end() || it->second.empty()) return nullptr;
  auto b = std::move(it->second.back());
  it->second.pop_back();
  return b;
}

void BaglantiHavuzu::birak(std::unique_ptr<Baglanti> b) {
  bekci->birak(*b);
  if (kapali || !yenidenKullanilirMi(*b)) return;
  auto& liste = bos[b->anahtar];
  if (liste.size() >= ayarlar.AzamiBosBaglanti) return;
  b->ayristirici.reset();
  liste.push_back(std::move(b));
}

void BaglantiHavuzu::kapat() {
  kapali = true;
  bos.clear();
  bekci->durdur();
}

}  // namespace istemci
