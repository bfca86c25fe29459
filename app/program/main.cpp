#include "platform/platform.hpp"
#include "platform/tray.hpp"
#include "program/baslangic.hpp"
#include "program/komut_satiri.hpp"
#include "program/sunucu.hpp"
#include "program/tray.hpp"
#include "temel/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <span>

int main(int argc, char** argv) {
  platform::hataModunuAyarla();
  // A command line is the installer's: it does its one thing and ends, starting no server and no
  // tray and handing nothing to a running copy.
  if (argc > 1) {
    KomutSatiri const k = komutSatiriniCoz(std::span<char const* const>(argv + 1, argv + argc));
    if (!k.Bilinmeyen && (k.Yardim || k.Surum)) {
      platform::ciktiYaz(k.Yardim ? yardimMetni() : surumMetni());
      return cikisTamam;
    }
    logDosyasiniBaslat();
    if (k.Bilinmeyen || !k.WindowsAcilis) {
      logYaz("bilinmeyen seçenek: " + k.Bilinmeyen.value_or(""));
      return cikisBilinmeyenSecenek;
    }
    return windowsAcilisiniKaydet(*k.WindowsAcilis);
  }
  platform::cikisHazirla();
  // A second start for this user hands over to the running instance, which opens its own
  // settings page (the one whose token is valid), and ends here.
  if (!platform::tekOrnegiAl()) return 0;

  sunucu& s = proxySunucu();
  // Saves, restarts and a listener that fails show the server's status in the tray.
  s.durumAyarlayiciBagla(trayDurumAyarla);
  // The settings page says where the log is.
  s.logYoluAyarla(logDosyasiniBaslat());

  Baslangic const b = baslangicYap(s);
  if (b.SayfayiAc) ayarSayfasiniGecikmeliAc(s, tarayicidaAc);

  auto ayarlar = [&s] { tarayicidaAc(s.ayarURL()); };
  platform::ikinciBaslatmaAyarla(ayarlar);
  if (auto hata = trayBaslat(b.IlkMetin, ayarlar)) {
    // No icon, no menu, no way to quit: the program must not go on serving unseen.
    logYaz("tepsi simgesi kurulamadı, program kapanıyor (Windows oturumunda masaüstü yok mu?): " +
           platform::hataMetni(hata));
    // As the exit action does: the server and the delayed page are not waited for.
    std::fflush(stderr);
    std::_Exit(cikisTepsiKurulamadi);
  }
  return 0;
}
