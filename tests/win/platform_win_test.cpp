// Win32 specifics of the platform layer: error values, UTF-16 conversion, process settings.

#include "platform/platform.hpp"

#include "yardimci.hpp"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using boost::system::system_category;
using platform::error_code;

std::string metin(fs::path const& yol) {
  auto const u8 = yol.u8string();
  return std::string(u8.begin(), u8.end());
}

class WinPlatformTest : public ::testing::Test {
 protected:
  GeciciKlasor klasor_;
  fs::path const kok_{std::u8string(klasor_.yol().begin(), klasor_.yol().end())};
};

TEST_F(WinPlatformTest, HatalarWin32KodlariniTasir) {
  ASSERT_FALSE(platform::dosyaYazAtomik(metin(kok_ / "var.nc"), "x"));
  struct Satir {
    fs::path yol;
    DWORD kod;
  };
  Satir const satirlar[] = {
      {kok_ / "yok.nc", ERROR_FILE_NOT_FOUND},
      {kok_ / "yok" / "a.nc", ERROR_PATH_NOT_FOUND},
      // Windows reports a file used as a folder as a missing path.
      {kok_ / "var.nc" / "a.nc", ERROR_PATH_NOT_FOUND},
      {kok_, ERROR_ACCESS_DENIED},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(metin(s.yol));
    auto const okunan = platform::dosyaOku(metin(s.yol));
    ASSERT_FALSE(okunan);
    EXPECT_EQ(okunan.error(), error_code(static_cast<int>(s.kod), system_category()));
  }
}

TEST(WinPlatformServisTest, BulunamadiYalnizcaUcKodaVeEnoentaDer) {
  struct Satir {
    error_code hata;
    bool beklenen;
  };
  auto sistem = [](DWORD kod) { return error_code(static_cast<int>(kod), system_category()); };
  Satir const satirlar[] = {
      {sistem(ERROR_FILE_NOT_FOUND), true},
      {sistem(ERROR_PATH_NOT_FOUND), true},
      {sistem(ERROR_BAD_NETPATH), true},
      {sistem(ERROR_ACCESS_DENIED), false},
      {sistem(ERROR_NOT_READY), false},
      {sistem(ERROR_SHARING_VIOLATION), false},
      {sistem(ERROR_BAD_NET_NAME), false},
      {sistem(ERROR_INVALID_NAME), false},
      {sistem(ERROR_INVALID_DRIVE), false},
      {make_error_code(boost::system::errc::no_such_file_or_directory), true},
      {make_error_code(boost::system::errc::permission_denied), false},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(s.hata.to_string());
    EXPECT_EQ(platform::bulunamadiMi(s.hata), s.beklenen);
  }
}

TEST_F(WinPlatformTest, GecersizUtf8YolBaskaBirDosyaAdlandirmaz) {
  std::string const bozuk = metin(kok_) + "\\a\xff\xfe.nc";
  error_code const cevirilemez(ERROR_NO_UNICODE_TRANSLATION, system_category());
  EXPECT_EQ(platform::dosyaYazAtomik(bozuk, "x"), cevirilemez);
  EXPECT_EQ(platform::dosyaOku(bozuk).error(), cevirilemez);
  EXPECT_EQ(platform::klasorOlustur(bozuk), cevirilemez);
  EXPECT_TRUE(fs::is_empty(kok_));
}

TEST_F(WinPlatformTest, EgikCizgiliYolVeSurucuGoreliAdCalisir) {
  // Windows accepts "/" as a separator; the temporary file must still land beside the target.
  std::string const klasor = metin(kok_) + "/alt/ic";
  ASSERT_FALSE(platform::klasorOlustur(klasor));
  ASSERT_FALSE(platform::dosyaYazAtomik(klasor + "/p.nc", "G0"));
  auto const okunan = platform::dosyaOku(klasor + "/p.nc");
  ASSERT_TRUE(okunan);
  EXPECT_EQ(*okunan, "G0");
  int adet = 0;
  for (auto const& g : fs::directory_iterator(kok_ / "alt" / "ic")) {
    EXPECT_EQ(g.path().filename(), "p.nc");
    ++adet;
  }
  EXPECT_EQ(adet, 1);
}

TEST_F(WinPlatformTest, AtomikYazmaSonucuSiradanDosyadir) {
  fs::path const dosya = kok_ / "file-server.json";
  ASSERT_FALSE(platform::dosyaYazAtomik(metin(dosya), "{}"));
  // A hidden, system file is replaced by an ordinary one.
  ASSERT_TRUE(SetFileAttributesW(dosya.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_FALSE(platform::dosyaYazAtomik(metin(dosya), "{\"dinle\":\"127.0.0.1:7777\"}"));
  DWORD const oz = GetFileAttributesW(dosya.c_str());
  ASSERT_NE(oz, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(oz & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY),
            0u);
}

TEST_F(WinPlatformTest, HedefKlasorseAtomikYazmaGeciciDosyayiSiler) {
  fs::path const klasor = kok_ / "hedef.nc";
  ASSERT_TRUE(fs::create_directory(klasor));
  EXPECT_TRUE(platform::dosyaYazAtomik(metin(klasor), "x"));
  EXPECT_TRUE(fs::is_directory(klasor));
  int adet = 0;
  for (auto const& g : fs::directory_iterator(kok_)) {
    EXPECT_EQ(g.path().filename(), "hedef.nc");
    ++adet;
  }
  EXPECT_EQ(adet, 1);
}

TEST(WinPlatformServisTest, OrtamDegiskeniUtf8VeUzunDegerVerir) {
  struct Satir {
    wchar_t const* ad;
    std::wstring deger;
    std::string beklenen;
  };
  Satir const satirlar[] = {
      {L"SENVAR_DENEME_TR", L"C:\\Kullanıcılar\\Gülşen\\AppData", "C:\\Kullanıcılar\\Gülşen\\AppData"},
      {L"SENVAR_DENEME_UZUN", std::wstring(1000, L'ş'),
       [] {
         std::string s;
         for (int i = 0; i < 1000; ++i) s += "ş";
         return s;
       }()},
  };
  for (auto const& s : satirlar) {
    ASSERT_TRUE(SetEnvironmentVariableW(s.ad, s.deger.c_str()));
    std::wstring const ad(s.ad);
    EXPECT_EQ(platform::ortamDegiskeni(std::string(ad.begin(), ad.end())), s.beklenen);
    SetEnvironmentVariableW(s.ad, nullptr);
  }
}

TEST(WinPlatformServisTest, HataMetniSistemMesajiniKirpilmisVerir) {
  error_code const yok(ERROR_FILE_NOT_FOUND, system_category());
  std::string const m = platform::hataMetni(yok);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.find_first_of("\r\n"), std::string::npos) << m;
  EXPECT_NE(m.back(), ' ');

  // Inserts stay as written instead of reading arguments that were never passed.
  EXPECT_NE(platform::hataMetni(error_code(ERROR_BAD_EXE_FORMAT, system_category())).find("%1"), std::string::npos);

  // Socket errors come from the same table; other categories give their own message.
  EXPECT_FALSE(platform::hataMetni(boost::asio::error::address_in_use).empty());
  EXPECT_EQ(platform::hataMetni(boost::asio::error::eof),
            boost::asio::error::make_error_code(boost::asio::error::eof).message());
  EXPECT_EQ(platform::hataMetni(error_code(0x3FFFFFF0, system_category())), "winapi error #1073741808");
}

TEST(WinPlatformServisTest, HataModuBayraklariEkler) {
  SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);
  platform::hataModunuAyarla();
  UINT const mod = GetErrorMode();
  EXPECT_EQ(mod & 0x8003u, 0x8003u);
  EXPECT_TRUE(mod & SEM_NOALIGNMENTFAULTEXCEPT) << "the flags already set must stay";
}

TEST(WinPlatformServisTest, CikisBekleWmQuitGelinceDoner) {
  std::promise<DWORD> hazir;
  std::promise<void> gonderildi;
  std::promise<bool> kuyrukBos;
  std::thread bekleyen([&] {
    platform::cikisHazirla();
    hazir.set_value(GetCurrentThreadId());
    gonderildi.get_future().wait();
    platform::cikisBekle();
    MSG m;
    kuyrukBos.set_value(!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  });
  DWORD const id = hazir.get_future().get();
  // Both are posted before the wait starts (cikisHazirla lets them in): the loop must handle the
  // first and end on WM_QUIT.
  bool const gitti = PostThreadMessageW(id, WM_APP, 0, 0) && PostThreadMessageW(id, WM_QUIT, 0, 0);
  gonderildi.set_value();
  // Never leave the thread waiting: its queue exists at the latest once cikisBekle reads it. A
  // thread that cannot be ended is left to the process's end, so that the test fails, not hangs.
  auto bosMu = kuyrukBos.get_future();
  if (!kosulBekle([&] { return gitti || PostThreadMessageW(id, WM_QUIT, 0, 0); }) ||
      bosMu.wait_for(kAdimSuresi) != std::future_status::ready) {
    bekleyen.detach();
    FAIL() << "the waiting thread did not end";
  }
  bool const bos = bosMu.get();
  bekleyen.join();
  EXPECT_TRUE(gitti) << "no message queue after cikisHazirla";
  EXPECT_TRUE(bos) << "cikisBekle returned before WM_QUIT";
}

TEST(WinPlatformServisTest, DinleyiciAdresiTekBasinaKullanir) {
  boost::asio::io_context ctx;
  boost::asio::ip::tcp::acceptor dinleyici(ctx);
  ASSERT_FALSE(platform::dinleyiciAc(dinleyici, {boost::asio::ip::make_address_v4("127.0.0.1"), 0}));
  BOOL ozel = FALSE, paylasim = TRUE;
  int boy = sizeof ozel;
  ASSERT_EQ(
      getsockopt(dinleyici.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&ozel), &boy), 0);
  boy = sizeof paylasim;
  ASSERT_EQ(getsockopt(dinleyici.native_handle(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&paylasim), &boy),
            0);
  EXPECT_TRUE(ozel);
  EXPECT_FALSE(paylasim);
}

}  // namespace

namespace {

// Every code Windows, Wine or filtering software gives for a connection lost before accept, or for
// a passing shortage, keeps the accept loop going; anything else is the listener's own failure.
TEST(WinPlatformServisTest, KabulHatalariSiniflanir) {
  using platform::KabulHatasi;
  struct Satir {
    DWORD kod;
    KabulHatasi tur;
  };
  Satir const satirlar[] = {
      {ERROR_NETNAME_DELETED, KabulHatasi::baglanti},
      {ERROR_UNEXP_NET_ERR, KabulHatasi::baglanti},
      {WSAECONNRESET, KabulHatasi::baglanti},
      {WSAECONNABORTED, KabulHatasi::baglanti},
      {ERROR_CONNECTION_ABORTED, KabulHatasi::baglanti},
      {WSAEMFILE, KabulHatasi::kitlik},
      {WSAENOBUFS, KabulHatasi::kitlik},
      {ERROR_NOT_ENOUGH_MEMORY, KabulHatasi::kitlik},
      {ERROR_NO_SYSTEM_RESOURCES, KabulHatasi::kitlik},
      {WSAENOTSOCK, KabulHatasi::dinleyici},
      {WSAEINVAL, KabulHatasi::dinleyici},
      {ERROR_INVALID_HANDLE, KabulHatasi::dinleyici},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(s.kod);
    EXPECT_EQ(platform::kabulHatasiTuru(error_code(static_cast<int>(s.kod), system_category())), s.tur);
  }
  EXPECT_EQ(platform::kabulHatasiTuru(boost::asio::error::operation_aborted), KabulHatasi::dinleyici);
}

}  // namespace
