/*
 * Table tests for the address rules, from splitting a host and port apart to deciding what may be
 * listened on and which requests or targets name this server. The same spellings recur on purpose,
 * because the functions differ in strictness: the Host check compares text exactly, while the
 * self-address check accepts either local name and normalizes the port. The tests call the
 * functions directly and open no socket.
 */
#include "temel/adres.hpp"

#include <boost/url/parse.hpp>

#include <gtest/gtest.h>

// Splitting checks the shape only: brackets around the host are dropped, and an empty host or port
// still counts as split. A host with colons needs brackets, so "::1:7777" is refused while
// "[::1]:7777" gives "::1" and "7777".
TEST(AdresBol, Tablo) {
  struct Satir {
    std::string_view adres;
    bool bolunurMu;
    std::string_view host, port;
  };
  Satir const satirlar[] = {
      {"127.0.0.1:7777", true, "127.0.0.1", "7777"},
      {"localhost:8888", true, "localhost", "8888"},
      {"[127.0.0.1]:7777", true, "127.0.0.1", "7777"},
      {"[::1]:7777", true, "::1", "7777"},
      {":7777", true, "", "7777"},
      {"127.0.0.1:", true, "127.0.0.1", ""},
      {"127.0.0.1", false, "", ""},
      {"::1:7777", false, "", ""},
      {"[::1]7777", false, "", ""},
      {"[::1]:7:7", false, "", ""},
      {"a[b:7777", false, "", ""},
      {"ab]:7777", false, "", ""},
      {"[a]]:7777", false, "", ""},
      {"", false, "", ""},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.adres));
    auto p = adresBol(s.adres);
    // Fatal, so the first row with the wrong outcome ends the whole table.
    ASSERT_EQ(p.has_value(), s.bolunurMu);
    if (p) {
      EXPECT_EQ(p->Host, s.host);
      EXPECT_EQ(p->Port, s.port);
    }
  }
}

TEST(HostIzinliMi, Tablo) {
  struct Satir {
    std::string_view host, dinle;
    bool izinli;
  };
  Satir const satirlar[] = {
      {"127.0.0.1:7777", "127.0.0.1:7777", true},
      {"localhost:7777", "127.0.0.1:7777", true},
      {"localhost:7777", "localhost:7777", true},
      {"127.0.0.1:7777", "localhost:7777", false},
      {"LOCALHOST:7777", "127.0.0.1:7777", false},
      {"127.0.0.1", "127.0.0.1:7777", false},
      {"localhost", "127.0.0.1:7777", false},
      {"localhost:77770", "127.0.0.1:7777", false},
      {":7777", "127.0.0.1:7777", false},
      {"", "127.0.0.1:7777", false},
      {"evil.example:7777", "127.0.0.1:7777", false},
      {"127.0.0.1:7777", "127.0.0.1", false},
  };
  for (auto const& s : satirlar) {
    SCOPED_TRACE(std::string(s.host) + " / " + std::string(s.dinle));
    EXPECT_EQ(hostIzinliMi(s.host, s.dinle), s.izinli);
  }
}

TEST(DinlemeNoktasi, Tablo) {
  auto n = dinlemeNoktasi("127.0.0.1:7777");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->port(), 7777);
  EXPECT_EQ(n->address().to_string(), "127.0.0.1");
  // Brackets, a plus sign and leading zeros are tolerated, so a hand-written "+07777" listens on
  // 7777.
  n = dinlemeNoktasi("[127.0.0.1]:+07777");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->port(), 7777);
  n = dinlemeNoktasi("localhost:7777");
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->address().is_loopback());
  EXPECT_FALSE(dinlemeNoktasi("127.0.0.1:65536"));
  EXPECT_FALSE(dinlemeNoktasi("127.0.0.1:-1"));
  EXPECT_FALSE(dinlemeNoktasi("127.0.0.1:http"));
  EXPECT_FALSE(dinlemeNoktasi("127.0.0.1"));
}

// A hand-edited settings file is listened on only at the loopback names the settings page admits.
TEST(DinlemeNoktasi, YalnizcaYerelAdlar) {
  for (char const* adres : {"0.0.0.0:7795", ":7795", "[::]:7795", "[::1]:7795", "192.168.1.5:7795", "127.0.0.2:7795",
                            "LOCALHOST:7795", "localhost.:7795", "[0.0.0.0]:7795", "127.1:7795"}) {
    SCOPED_TRACE(adres);
    auto n = dinlemeNoktasi(adres);
    ASSERT_FALSE(n);
    // The text shows that the host caused the refusal, not the port.
    EXPECT_EQ(n.error().message(), "yalnızca 127.0.0.1 ya da localhost dinlenir");
  }
  EXPECT_TRUE(dinlemeNoktasi("[localhost]:7795"));
}

// Port 0 would listen where the system picks, which nothing knows: refused like another host.
TEST(DinlemeNoktasi, SifirPortReddedilir) {
  // An empty port and "+000" both come out as zero, so they get the same refusal as a plain 0.
  for (char const* adres : {"127.0.0.1:0", "127.0.0.1:", "localhost:0", "127.0.0.1:+000", "[127.0.0.1]:0"}) {
    SCOPED_TRACE(adres);
    auto n = dinlemeNoktasi(adres);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error().message(), "port 0 kullanılamaz (ayarlarda 1024-65535 aralığında bir port olmalı)");
  }
  // Only zero is refused at this point; the lower bound of 1024 named in the message is not
  // enforced here.
  EXPECT_TRUE(dinlemeNoktasi("127.0.0.1:1"));
}

TEST(PortuSadelestir, Tablo) {
  struct Satir {
    std::string girdi;
    std::string beklenen;
  };
  Satir const satirlar[] = {
      {"127.0.0.1:+7791", "127.0.0.1:7791"},
      {"127.0.0.1:07791", "127.0.0.1:7791"},
      {"localhost:+0000007791", "localhost:7791"},
      {"[127.0.0.1]:+07777", "[127.0.0.1]:7777"},
      {"127.0.0.1:7777", "127.0.0.1:7777"},
      // Anything that is no port from 0 to 65535 stays as written, to fail where it is used.
      {"127.0.0.1:", "127.0.0.1:"},
      {"127.0.0.1:-7777", "127.0.0.1:-7777"},
      {"127.0.0.1:65536", "127.0.0.1:65536"},
      {"127.0.0.1:7a", "127.0.0.1:7a"},
      {"127.0.0.1", "127.0.0.1"},
      {"::1:7777", "::1:7777"},
  };
  for (auto const& s : satirlar) {
    // The function rewrites its argument in place, so it gets a copy and the row keeps the input
    // for the failure message.
    std::string dinle = s.girdi;
    portuSadelestir(dinle);
    EXPECT_EQ(dinle, s.beklenen) << s.girdi;
  }
}

TEST(KendiAdresiMi, Tablo) {
  struct Satir {
    std::string_view hedef, dinle;
    bool kendisi;
  };
  Satir const satirlar[] = {
      {"http://127.0.0.1:7777", "127.0.0.1:7777", true},
      {"http://localhost:7777/x?y=1", "127.0.0.1:7777", true},
      {"http://127.0.0.1:7777", "localhost:7777", true},
      {"http://LOCALHOST:07777", "[localhost]:+7777", true},
      {"http://[::1]:7777", "127.0.0.1:7777", false},
      {"http://kullanici@127.0.0.1:7777", "127.0.0.1:7777", true},
      {"http://127.0.0.1", "127.0.0.1:80", true},
      {"http://127.0.0.1:8888", "127.0.0.1:7777", false},
      {"http://127.0.0.1", "127.0.0.1:7777", false},
      {"http://127.0.0.2:7777", "127.0.0.1:7777", false},
      {"http://192.168.1.5:7777", "127.0.0.1:7777", false},
      {"http://127.0.0.1:7777", "127.0.0.1", false},
      {"http://127.0.0.1:7777", "127.0.0.1:x", false},
  };
  for (auto const& r : satirlar) {
    SCOPED_TRACE(std::string(r.hedef) + " / " + std::string(r.dinle));
    auto u = boost::urls::parse_uri_reference(r.hedef);
    ASSERT_TRUE(u);
    EXPECT_EQ(kendiAdresiMi(*u, r.dinle), r.kendisi);
  }
}
