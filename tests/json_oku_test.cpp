/*
 * Runs tables of JSON texts through a reader built on Boost.JSON and compares the error code and
 * the filled record with what each row expects. The path is the same for most tests: a record
 * starts with its defaults, a table of keys and callbacks is bound to it, one of two parse forms
 * walks the text, and the callbacks write matching members straight into the record. Two tests at
 * the end take their input from the JSON writer, so that both sides must agree on escapes, null
 * and invalid UTF-8.
 */
#include "temel/json_oku.hpp"

#include "temel/json_yaz.hpp"

#include <boost/json/error.hpp>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using boost::system::error_code;
using Liste = std::optional<std::vector<std::string>>;

// A record shaped like the settings, with defaults that a null member must leave in place.
struct Kayit {
  // Text and flag start at values other than empty and false, so a null member that cleared them
  // would show in the comparison.
  std::string Dinle = "varsayilan";
  std::string Everything;
  bool WindowsAcilis = true;
  // The optional keeps three states apart: no list, an empty list and a filled one. A null member
  // clears this one instead of leaving the default.
  Liste Kokler = std::vector<std::string>{"K:\\"};
  // Compares member by member, so a field added later is covered at once. A missing list and an
  // empty list are not equal.
  bool operator==(Kayit const&) const = default;
};

// GoogleTest prints the record through this when a comparison fails. A missing list prints as yok
// and an empty one as [], which keeps that difference readable.
std::ostream& operator<<(std::ostream& os, Kayit const& k) {
  os << "{Dinle=" << k.Dinle << " Everything=" << k.Everything << " WindowsAcilis=" << k.WindowsAcilis << " Kokler=";
  if (!k.Kokler) return os << "yok}";
  os << "[";
  for (auto const& kok : *k.Kokler) os << kok << ";";
  return os << "]}";
}

// The callbacks hold a reference to k, so the returned table must not outlive the record. A new
// member needs its own entry here and a larger array size.
std::array<JsonAlani, 4> alanlar(Kayit& k) {
  return {{
      {"dinle", [&k](boost::json::value const& d) { return jsonMetinOku(d, k.Dinle); }},
      {"everything", [&k](boost::json::value const& d) { return jsonMetinOku(d, k.Everything); }},
      {"kokler", [&k](boost::json::value const& d) { return jsonMetinListesiOku(d, k.Kokler); }},
      {"windowsAcilis", [&k](boost::json::value const& d) { return jsonMantiksalOku(d, k.WindowsAcilis); }},
  }};
}

// The first form wants one value with nothing but whitespace around it; the second stops at the
// end of the first value and ignores what follows.
enum class Bicim { belge, ilkDeger };

struct Satir {
  std::string_view Ad;
  Bicim Nasil;
  std::string_view Girdi;
  error_code HataKodu;  // the expected error; none for success
  Kayit Beklenen{};  // checked only on success
};

// Binds the table to the caller's record for just this call. After an error the record may already
// hold earlier members, and no row checks it then.
error_code coz(Bicim nasil, std::string_view girdi, Kayit& k) {
  auto const a = alanlar(k);
  return nasil == Bicim::belge ? jsonBelgesiniCoz(girdi, a) : jsonIlkDegeriniCoz(girdi, a);
}

// Each row gets a new record, so nothing carries over from the row before. EXPECT, unlike ASSERT,
// lets the remaining rows run after a failure.
void satirlariDene(std::initializer_list<Satir> satirlar) {
  for (auto const& s : satirlar) {
    Kayit k;
    error_code const ec = coz(s.Nasil, s.Girdi, k);
    EXPECT_EQ(ec, s.HataKodu) << s.Ad << ": " << ec.message();
    // The branch follows the expected code, not the actual one: a row that should succeed but
    // fails also prints the record it was left with.
    if (!s.HataKodu) {
      EXPECT_EQ(k, s.Beklenen) << s.Ad;
    }
  }
}

// Starts from the defaults and applies the row's changes, so every member a row doesn't mention
// must still hold its default.
Kayit ile(auto degistir) {
  Kayit k;
  degistir(k);
  return k;
}

// A default-constructed code means success. Codes compare by category as well as number, so a
// Boost.JSON error can't pass for one of the reader's own.
error_code const yok{};
error_code const eksik = boost::json::error::incomplete;
error_code const sozdizimi = boost::json::error::syntax;
error_code const fazlaVeri = boost::json::error::extra_data;
error_code const nesneDegil = JsonOkumaHatasi::nesneDegil;
error_code const metinDegil = JsonOkumaHatasi::metinDegil;
error_code const mantiksalDegil = JsonOkumaHatasi::mantiksalDegil;
error_code const diziDegil = JsonOkumaHatasi::diziDegil;
error_code const elemanMetinDegil = JsonOkumaHatasi::diziElemaniMetinDegil;

constexpr auto belge = Bicim::belge;
constexpr auto ilk = Bicim::ilkDeger;

TEST(JsonOku, BelgeBicimi) {
  using namespace std::string_view_literals;
  // A top-level null succeeds and changes nothing, while other values that aren't objects are
  // refused. Empty or blank input counts as incomplete, not as bad syntax, and a byte order mark
  // isn't skipped.
  satirlariDene({
      {"bos nesne", belge, "{}", yok, Kayit{}},
      {"null", belge, "null", yok, Kayit{}},
      {"cevresinde bosluk", belge, " \t\r\n{\"dinle\":\"x\"} \n", yok, ile([](Kayit& k) { k.Dinle = "x"; })},
      {"dizi", belge, "[]", nesneDegil},
      {"metin", belge, "\"x\"", nesneDegil},
      {"sayi", belge, "5", nesneDegil},
      {"false", belge, "false", nesneDegil},
      {"bos metin", belge, "", eksik},
      {"yalniz bosluk", belge, " \t\r\n", eksik},
      {"bayt sirasi isareti", belge, "\xEF\xBB\xBF{}", sozdizimi},
      {"degerden sonra metin", belge, "{} x", fazlaVeri},
      {"iki deger", belge, "{}{}", fazlaVeri},
      {"bitmemis nesne", belge, "{\"dinle\":\"a\"", eksik},
      {"sondaki virgul", belge, "{\"dinle\":\"a\",}", sozdizimi},
      {"yorum", belge, "{/* x */}", sozdizimi},
  });
}

TEST(JsonOku, UyeTurleri) {
  // Types aren't converted: neither 1 nor "true" passes for a boolean. Null depends on the place:
  // text and flag keep their defaults, the list is cleared, and a null element becomes empty text.
  satirlariDene({
      {"metine sayi", belge, R"({"dinle":5})", metinDegil},
      {"metine mantiksal", belge, R"({"everything":true})", metinDegil},
      {"mantiksala metin", belge, R"({"windowsAcilis":"true"})", mantiksalDegil},
      {"mantiksala sayi", belge, R"({"windowsAcilis":1})", mantiksalDegil},
      {"listeye metin", belge, R"({"kokler":"C:\\"})", diziDegil},
      {"listeye nesne", belge, R"({"kokler":{}})", diziDegil},
      {"listede sayi", belge, R"({"kokler":["a",5]})", elemanMetinDegil},
      {"listede dizi", belge, R"({"kokler":[["a"]]})", elemanMetinDegil},
      {"null uyeler varsayilani birakir", belge, R"({"dinle":null,"windowsAcilis":null})", yok, Kayit{}},
      {"null liste yok olur", belge, R"({"kokler":null})", yok, ile([](Kayit& k) { k.Kokler.reset(); })},
      {"bos liste", belge, R"({"kokler":[]})", yok, ile([](Kayit& k) { k.Kokler.emplace(); })},
      {"liste sirasi korunur", belge, R"({"kokler":["b","a","b"]})", yok, ile([](Kayit& k) {
         // Duplicates stay, and so does the order: three elements in, three out.
         k.Kokler = std::vector<std::string>{"b", "a", "b"};
       })},
      {"listede null bos metin olur", belge, R"({"kokler":["a",null]})", yok, ile([](Kayit& k) {
         // The null keeps its slot, so the list has two elements rather than one.
         k.Kokler = std::vector<std::string>{"a", ""};
       })},
      {"tum uyeler", belge, R"({"dinle":"d","everything":"e","kokler":["D:\\Projeler"],"windowsAcilis":false})", yok,
       ile([](Kayit& k) {
         // All four values differ from the defaults, so a member that was skipped can't go
         // unnoticed.
         k.Dinle = "d";
         k.Everything = "e";
         k.Kokler = std::vector<std::string>{"D:\\Projeler"};
         k.WindowsAcilis = false;
       })},
      {"kacislar cozulur", belge, R"({"dinle":"\u003c\u0026\u00e7\n\"\\\/"})", yok,
       ile([](Kayit& k) { k.Dinle = "<&ç\n\"\\/"; })},
      {"gecersiz UTF-8 bayt basina U+FFFD", belge, "{\"dinle\":\"a\xff\xe2\x82z\",\"kokler\":[\"\xc0\"]}", yok,
       ile([](Kayit& k) {
         // One replacement per bad byte: ff gives one, and the cut-off sequence e2 82 gives two,
         // not one for the pair. The z after it survives.
         k.Dinle = "a\uFFFD\uFFFD\uFFFDz";
         k.Kokler = std::vector<std::string>{"\uFFFD"};
       })},
      // Boost.JSON rejects an escaped lone surrogate outright.
      {"tek vekil kacisi", belge, R"({"dinle":"\ud800"})", sozdizimi},
  });
}

TEST(JsonOku, AnahtarEslestirme) {
  // Keys match without regard to case, but only whole and only at the top level. Members apply in
  // document order: the later spelling of a key wins, and the first member that fails decides the
  // error.
  satirlariDene({
      {"buyuk harfli anahtarlar", belge, R"({"KOKLER":["D:\\x"],"Dinle":"a","WINDOWSACILIS":false})", yok,
       ile([](Kayit& k) {
         k.Kokler = std::vector<std::string>{"D:\\x"};
         k.Dinle = "a";
         k.WindowsAcilis = false;
       })},
      {"bilinmeyen anahtarlar", belge, R"({"baska":5,"dinlex":"y","dinl":"y","ic":{"dinle":"z"},"x":[1,{}]})", yok,
       Kayit{}},
      {"bilinmeyen anahtarin turu onemsiz", belge, R"({"windows_acilis":"evet"})", yok, Kayit{}},
      {"sonraki uye kazanir", belge, R"({"dinle":"a","DINLE":"b"})", yok, ile([](Kayit& k) { k.Dinle = "b"; })},
      {"sonraki uye kazanir ters", belge, R"({"DINLE":"b","dinle":"a"})", yok, ile([](Kayit& k) { k.Dinle = "a"; })},
      {"ayni anahtar iki kez", belge, R"({"dinle":"a","dinle":"c"})", yok, ile([](Kayit& k) { k.Dinle = "c"; })},
      // boost::json::object keeps one member per exact key: the last value, at the first key's place.
      // So "c" lands before "b" here, and "b" wins.
      {"aynisi araya girince birlesir", belge, R"({"dinle":"a","DINLE":"b","dinle":"c"})", yok,
       ile([](Kayit& k) { k.Dinle = "b"; })},
      {"ilk hatali okuyucunun hatasi", belge, R"({"dinle":5,"windowsAcilis":"x"})", metinDegil},
      {"ilk hatali okuyucunun hatasi ters", belge, R"({"windowsAcilis":"x","dinle":5})", mantiksalDegil},
      {"gecerli uyelerden sonra hata", belge, R"({"dinle":"a","kokler":[1]})", elemanMetinDegil},
  });
}

TEST(JsonOku, TamEslesmeHarfDuyarsizdanOnceGelir) {
  // The dash marks a target that no callback has written.
  std::string buyuk = "-", kucuk = "-";
  std::array<JsonAlani, 2> const alanlar{{
      {"Ad", [&](boost::json::value const& d) { return jsonMetinOku(d, buyuk); }},
      {"ad", [&](boost::json::value const& d) { return jsonMetinOku(d, kucuk); }},
  }};
  // An error code converts to true on failure, so EXPECT_FALSE means success. "Ad" stands first in
  // the table and matches without regard to case, yet the exact "ad" must win.
  EXPECT_FALSE(jsonBelgesiniCoz(R"({"ad":"1"})", alanlar));
  EXPECT_EQ(buyuk, "-");
  EXPECT_EQ(kucuk, "1");
  // Without an exact match the first field in order takes the member.
  EXPECT_FALSE(jsonBelgesiniCoz(R"({"AD":"2"})", alanlar));
  EXPECT_EQ(buyuk, "2");
  // Still the value from the first call, since the strings aren't reset in between.
  EXPECT_EQ(kucuk, "1");
}

TEST(JsonOku, IlkDegerBicimi) {
  // What follows the value is not even checked for valid UTF-8, but the value itself must be
  // complete and have the right types. A lone 5 could go on with more digits, so the end of the
  // input has to finish it; the row then expects a type error, not an incomplete one.
  satirlariDene({
      {"sonrasi yok sayilir", ilk, "{\"dinle\":\"a\"} çöp \xff", yok, ile([](Kayit& k) { k.Dinle = "a"; })},
      {"ikinci deger yok sayilir", ilk, R"({"dinle":"a"}{"dinle":"b"})", yok, ile([](Kayit& k) { k.Dinle = "a"; })},
      {"sonrasi bozuk JSON", ilk, R"({"dinle":"a"}]]]")", yok, ile([](Kayit& k) { k.Dinle = "a"; })},
      {"bastaki bosluk", ilk, " \r\n\t{}", yok, Kayit{}},
      {"null ve sonrasi", ilk, "null x", yok, Kayit{}},
      {"bitmemis nesne", ilk, R"({"dinle":"a")", eksik},
      {"bitmemis metin", ilk, R"({"dinle":"a)", eksik},
      {"bitmemis anahtar", ilk, R"({"din)", eksik},
      {"bitmemis sabit", ilk, "tru", eksik},
      {"bos", ilk, "", eksik},
      {"yalniz bosluk", ilk, "   ", eksik},
      {"bayt sirasi isareti", ilk, "\xEF\xBB\xBF{}", sozdizimi},
      {"bozuk nesne", ilk, R"({"dinle" "a"})", sozdizimi},
      {"dizi ve sonrasi", ilk, "[1,2] x", nesneDegil},
      {"metnin sonundaki sayi", ilk, "5", nesneDegil},
      {"tur hatasi", ilk, R"({"windowsAcilis":1} x)", mantiksalDegil},
  });
}

// Puts that many nested arrays under an unknown key: a depth of 2 gives {"x":[[]]}.
std::string icIce(std::size_t derinlik) {
  return R"({"x":)" + std::string(derinlik, '[') + std::string(derinlik, ']') + "}";
}

TEST(JsonOku, DerinIcIceDegerler) {
  Kayit k;
  // The two depths lie on either side of the nesting limit without fixing its exact value.
  EXPECT_FALSE(coz(belge, icIce(9000), k));
  EXPECT_EQ(coz(ilk, icIce(20000), k), error_code(boost::json::error::too_deep));
}

TEST(JsonOku, YazicidanOkuyucuyaGidisDonus) {
  Kayit yazilan;
  yazilan.Dinle = "<a&b>";
  // Mixes short escapes, a control written as hex, 0x7F, the two line separators, Turkish letters
  // and a character beyond 16 bits.
  yazilan.Everything = "\"\\\b\f\n\r\t\x01\x7f \u2028\u2029 çğıİöşü \U0001F600";
  yazilan.Kokler = std::vector<std::string>{"D:\\Projeler", "&", ""};
  yazilan.WindowsAcilis = false;
  // Compact and indented output must read back the same.
  for (int girinti : {0, 2}) {
    std::string cikti;
    JsonYazici y(cikti, girinti);
    y.nesneBasla();
    y.anahtar("dinle");
    y.metin(yazilan.Dinle);
    y.anahtar("everything");
    y.metin(yazilan.Everything);
    y.anahtar("kokler");
    y.diziBasla();
    for (auto const& kok : *yazilan.Kokler) y.metin(kok);
    y.diziBitir();
    y.anahtar("windowsAcilis");
    y.mantiksal(yazilan.WindowsAcilis);
    y.nesneBitir();
    // Looks at the raw output, because a round trip alone would also pass with these characters
    // left unescaped.
    EXPECT_NE(cikti.find(R"("\u003ca\u0026b\u003e")"), std::string::npos) << cikti;

    // Its defaults differ from the written record in every member, so equality proves that all
    // four were read.
    Kayit okunan;
    EXPECT_FALSE(coz(belge, cikti, okunan)) << cikti;
    EXPECT_EQ(okunan, yazilan) << cikti;
  }
}

TEST(JsonOku, GecersizUtf8GidisDonusteUfffdOlur) {
  std::string cikti;
  JsonYazici y(cikti);
  y.nesneBasla();
  y.anahtar("dinle");
  // The three bytes encode a surrogate, which UTF-8 forbids, so each becomes its own U+FFFD. The
  // literal is split because the hex escape would otherwise take the b as another digit.
  y.metin(
      "a\xed\xa0\x80"
      "b");
  y.nesneBitir();
  Kayit k;
  EXPECT_FALSE(coz(belge, cikti, k));
  EXPECT_EQ(k.Dinle, "a\uFFFD\uFFFD\uFFFDb");
}

}  // namespace
