#include "platform/platform.hpp"
#include "platform/tepsi.hpp"
#include "program/baslangic.hpp"
#include "program/sunucu.hpp"
#include "program/tray.hpp"

int main() {
  platform::hataModunuAyarla();
  platform::cikisHazirla();
  // A second start for this user hands over to the running instance, which opens its own
  // settings page (the one whose token is valid), and ends here.
  if (!platform::tekOrnegiAl()) return 0;

  sunucu& s = proxySunucu();
  // Saves, restarts and a listener that fails show the server's status in the tray.
  s.durumAyarlayiciBagla(trayDurumAyarla);
  logDosyasiniBaslat();

  Baslangic const b = baslangicYap(s);
  if (b.SayfayiAc) ayarSayfasiniGecikmeliAc(s, tarayicidaAc);

  auto ayarlar = [&s] { tarayicidaAc(s.ayarURL()); };
  platform::ikinciBaslatmaAyarla(ayarlar);
  trayBaslat(b.IlkMetin, ayarlar);
  return 0;
}
