#include "program/port_engeli.hpp"

PortEngeliTuru portEngeliTuru(bool kullanimdaMi, bool erisimReddiMi, platform::PortDinleyeni const& dinleyen) {
  // WSAEACCES counts as "in use" for the bind too: the refusal is told apart by the table alone.
  if (erisimReddiMi) return dinleyen.Bilinir && !dinleyen.Var ? PortEngeliTuru::ayrilmis : PortEngeliTuru::kullanimda;
  return kullanimdaMi ? PortEngeliTuru::kullanimda : PortEngeliTuru::diger;
}

std::string portEngeliAciklamasi(PortEngeliTuru tur, std::string_view dinle, platform::PortDinleyeni const& dinleyen,
                                 std::string_view neden, std::optional<std::string> const& oneri) {
  std::string const adres(dinle);
  std::string const baska =
      oneri ? "Ya da aşağıda başka bir port yazıp kaydedin (örneğin " + *oneri + ")."
            : "Ya da aşağıda başka bir port yazıp kaydedin.";
  std::string metin = "Bu sayfa geçici bir adreste açıldı, çünkü ";
  switch (tur) {
    case PortEngeliTuru::kullanimda: {
      if (dinleyen.Bilinir && !dinleyen.Var) {
        // Nothing listens, yet the address is taken: connections of a program that closed wait
        // for their end.
        metin += "ayarlardaki " + adres +
                 " adresi şu an kullanılamıyor: kapanan bir programın bağlantıları birkaç dakika bekler. "
                 "Adres boşalınca program oraya kendisi geçer. ";
        metin += baska;
        return metin;
      }
      std::string kim = "başka bir program";
      // Process 0 is no process: Wine names no owner.
      if (dinleyen.Var && !dinleyen.Program.empty()) {
        kim = dinleyen.Program + " (süreç " + std::to_string(dinleyen.Surec) + ")";
      } else if (dinleyen.Var && dinleyen.Surec != 0) {
        kim = "başka bir program (süreç " + std::to_string(dinleyen.Surec) + ")";
      }
      metin += "ayarlardaki " + adres + " adresini " + kim +
               " kullanıyor. O programı kapatın: program bu adresi kendisi yeniden dener ve boşalınca oraya geçer. ";
      metin += baska;
      return metin;
    }
    case PortEngeliTuru::ayrilmis:
      metin += "Windows ayarlardaki " + adres +
               " adresinin portunu ayırmış (Hyper-V, WSL ya da Docker bazı port aralıklarını kendine ayırır); "
               "bu port kullanılamaz. ";
      metin += oneri ? "Aşağıda başka bir port yazıp kaydedin (örneğin " + *oneri + ")."
                     : "Aşağıda başka bir port yazıp kaydedin.";
      return metin;
    case PortEngeliTuru::diger:
      break;
  }
  // System texts end in a full stop of their own.
  if (neden.ends_with('.')) neden.remove_suffix(1);
  metin += "ayarlardaki " + adres + " adresi dinlenemedi: " + std::string(neden) + ". ";
  metin += oneri ? "Aşağıda doğru bir adres yazıp kaydedin (örneğin " + *oneri + ")."
                 : "Aşağıda doğru bir adres yazıp kaydedin.";
  return metin;
}
