#include "http/baglanti_havuzu.hpp"

#include "temel/unicode.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <utility>

namespace istemci {

void Baglanti::kes() {
  error_code yoksay;
  Soket.close(yoksay);
  if (CozumSaati) CozumSaati->cancel();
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
  if (liste.size() >= Secenekleri.AzamiBosBaglanti) return;
  b->Ayristirici.reset();
  liste.push_back(std::move(b));
}

void BaglantiHavuzu::kapat() {
  Kapali = true;
  Bostakiler.clear();
  Bekcisi->durdur();
}

}  // namespace istemci
