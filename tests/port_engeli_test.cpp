/*
 * Checks how a failed bind is explained to the user, in two steps. The first sorts the failure
 * into a kind from two flags about the error and an answer about who listens on the port; the
 * second turns the kind, the address and that same answer into a Turkish sentence. The answers are
 * built by small helpers, so no real socket or system table is involved and each case gives the
 * same result on every machine.
 */
#include "program/port_engeli.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The answer left at its defaults, used where the listener table could not be read. It must not be
// treated like "nobody listens", since only a known empty table can prove a reserved port.
platform::PortDinleyeni bilinmiyor() { return {}; }
// The table was read and holds no listener for the port; Bilinir is what sets this apart from the
// unknown answer.
platform::PortDinleyeni dinleyenYok() { return {.Bilinir = true, .Var = false, .Surec = 0, .Program = {}}; }
// A listener was found. Process 0 or an empty name means that this part is not known, and the two
// can be missing separately.
platform::PortDinleyeni dinleyen(unsigned long surec, std::string program) {
  return {.Bilinir = true, .Var = true, .Surec = surec, .Program = std::move(program)};
}

}  // namespace

// A failed bind sorted over fake answers: WSAEACCES is a reserved port only when the table shows
// nobody listening; an exclusive listener gives it too, and then the port frees by itself.
TEST(PortEngeli, BaglamaHatasininTuru) {
  struct Satir {
    char const* ne;
    // The flags are not alternatives: the WSAEACCES rows set both, and WSAEADDRINUSE sets only the
    // first. With both false the failure is of another kind, whatever the table says.
    bool kullanimda, reddedildi;
    platform::PortDinleyeni dinleyen;
    PortEngeliTuru tur;
  };
  // Only one combination gives ayrilmis: both flags true, the table known and no listener in it.
  // Starting from that row, a listener, an unknown table or a false second flag each turns the
  // result into kullanimda, the kind that can pass by itself.
  Satir const satirlar[] = {
      {"WSAEADDRINUSE, a listener", true, false, dinleyen(40, "x.exe"), PortEngeliTuru::kullanimda},
      {"WSAEADDRINUSE, waiting connections only", true, false, dinleyenYok(), PortEngeliTuru::kullanimda},
      {"WSAEADDRINUSE, table unknown", true, false, bilinmiyor(), PortEngeliTuru::kullanimda},
      {"WSAEACCES, nobody listens: reserved", true, true, dinleyenYok(), PortEngeliTuru::ayrilmis},
      {"WSAEACCES, an exclusive listener", true, true, dinleyen(40, "x.exe"), PortEngeliTuru::kullanimda},
      {"WSAEACCES, a listener without a name", true, true, dinleyen(0, ""), PortEngeliTuru::kullanimda},
      {"WSAEACCES, table unknown", true, true, bilinmiyor(), PortEngeliTuru::kullanimda},
      {"another failure", false, false, bilinmiyor(), PortEngeliTuru::diger},
      {"another failure, nobody listens", false, false, dinleyenYok(), PortEngeliTuru::diger},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(r.ne);
    EXPECT_EQ(portEngeliTuru(r.kullanimda, r.reddedildi, r.dinleyen), r.tur);
  }
}

// Whole sentences are compared, so a change of wording, spacing or punctuation in the explanation
// has to be made here too.
TEST(PortEngeli, Aciklamalar) {
  // The opening that all the explanations share; each row adds only what follows it.
  std::string const bas = "Bu sayfa geçici bir adreste açıldı, çünkü ";
  struct Satir {
    PortEngeliTuru tur;
    platform::PortDinleyeni dinleyen;
    // The system's own error text. Only the diger row fills it, because the other kinds explain
    // themselves.
    std::string neden;
    // An address to offer as an example. Without one the bracketed "örneğin" part disappears and
    // the sentence closes directly after "kaydedin".
    std::optional<std::string> oneri;
    std::string beklenen;
  };
  // The detail shrinks with what is known: name and process 4120 give "ornek.exe (süreç 4120)", no
  // name gives "başka bir program (süreç 4120)", and process 0 drops the brackets. An unknown
  // table reads like an unnamed program, but a known empty one speaks of waiting connections
  // instead. In the last row the reason brings its own full stop, and the result shows just one.
  Satir const satirlar[] = {
      {PortEngeliTuru::kullanimda, dinleyen(4120, "ornek.exe"), "", std::nullopt,
       bas + "ayarlardaki 127.0.0.1:7777 adresini ornek.exe (süreç 4120) kullanıyor. O programı kapatın: program bu "
             "adresi kendisi yeniden dener ve boşalınca oraya geçer. Ya da aşağıda başka bir port yazıp kaydedin."},
      {PortEngeliTuru::kullanimda, dinleyen(4120, ""), "", std::nullopt,
       bas + "ayarlardaki 127.0.0.1:7777 adresini başka bir program (süreç 4120) kullanıyor. O programı kapatın: "
             "program bu adresi kendisi yeniden dener ve boşalınca oraya geçer. Ya da aşağıda başka bir port yazıp "
             "kaydedin."},
      // Wine names process 0 for every listener.
      {PortEngeliTuru::kullanimda, dinleyen(0, ""), "", std::nullopt,
       bas + "ayarlardaki 127.0.0.1:7777 adresini başka bir program kullanıyor. O programı kapatın: program bu "
             "adresi kendisi yeniden dener ve boşalınca oraya geçer. Ya da aşağıda başka bir port yazıp kaydedin."},
      {PortEngeliTuru::kullanimda, bilinmiyor(), "", std::nullopt,
       bas + "ayarlardaki 127.0.0.1:7777 adresini başka bir program kullanıyor. O programı kapatın: program bu "
             "adresi kendisi yeniden dener ve boşalınca oraya geçer. Ya da aşağıda başka bir port yazıp kaydedin."},
      {PortEngeliTuru::kullanimda, dinleyenYok(), "", std::nullopt,
       bas + "ayarlardaki 127.0.0.1:7777 adresi şu an kullanılamıyor: kapanan bir programın bağlantıları birkaç "
             "dakika bekler. Adres boşalınca program oraya kendisi geçer. Ya da aşağıda başka bir port yazıp "
             "kaydedin."},
      {PortEngeliTuru::ayrilmis, dinleyenYok(), "", std::string("127.0.0.1:7778"),
       bas + "Windows ayarlardaki 127.0.0.1:7777 adresinin portunu ayırmış (Hyper-V, WSL ya da Docker bazı port "
             "aralıklarını kendine ayırır); bu port kullanılamaz. Aşağıda başka bir port yazıp kaydedin (örneğin "
             "127.0.0.1:7778)."},
      {PortEngeliTuru::ayrilmis, dinleyenYok(), "", std::nullopt,
       bas + "Windows ayarlardaki 127.0.0.1:7777 adresinin portunu ayırmış (Hyper-V, WSL ya da Docker bazı port "
             "aralıklarını kendine ayırır); bu port kullanılamaz. Aşağıda başka bir port yazıp kaydedin."},
      {PortEngeliTuru::diger, bilinmiyor(), "An attempt was made to access a socket in a way forbidden.",
       std::string("127.0.0.1:7777"),
       bas + "ayarlardaki 127.0.0.1:7777 adresi dinlenemedi: An attempt was made to access a socket in a way "
             "forbidden. Aşağıda doğru bir adres yazıp kaydedin (örneğin 127.0.0.1:7777)."},
  };
  for (auto const& r : satirlar) {
    // The rows have no name of their own, so the expected sentence marks which one failed.
    SCOPED_TRACE(r.beklenen);
    // The address is the same for every row, so differences between the sentences come from the
    // other four arguments.
    EXPECT_EQ(portEngeliAciklamasi(r.tur, "127.0.0.1:7777", r.dinleyen, r.neden, r.oneri), r.beklenen);
  }
}
