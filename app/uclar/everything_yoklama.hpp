#pragma once

// The settings page's probes of Everything's HTTP server: one address at a time ("Sına"), and the
// usual loopback addresses in turn until one answers as Everything ("Bul").

#include "http/istemci.hpp"

#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// What answered a probe: Everything, something else, or nothing.
enum class YoklamaSonucu { tamam, yabanci, ulasilamadi };

/// One probe: the address tried, what answered, the whole exchange's time, and a text for the page
/// (the status or the failure).
struct EverythingYoklamasi {
  std::string Adres;
  YoklamaSonucu Yanitlayan = YoklamaSonucu::ulasilamadi;
  std::int64_t SureMs = 0;
  std::string Mesaj;
};

/// The addresses "Bul" tries after the one in force, in this order.
inline constexpr std::array<std::string_view, 3> everythingAdaylari{"http://127.0.0.1:80", "http://127.0.0.1:8080",
                                                                    "http://127.0.0.1:8888"};

/// Limit of one probe's whole exchange, connecting to reading the body's end.
inline constexpr std::chrono::seconds yoklamaSuresi{3};

/// The most of a probe's answer that is read; a longer one is not Everything's answer.
inline constexpr std::size_t yoklamaGovdeSiniri = 1024 * 1024;

/// The state's name in the API's answers: "tamam", "yabanci" or "ulasilamadi".
std::string_view yoklamaSonucuAdi(YoklamaSonucu durum);

/// True when `govde` is one JSON value, an object with a numeric "totalResults" and a "results"
/// list: what Everything answers to a search with "j=1".
bool everythingCevabiMi(std::string_view govde);

/// The addresses "Bul" tries, in order: `yururlukteki` when it passes the save's check of an
/// Everything address (so never a host other than 127.0.0.1 or localhost), then
/// `everythingAdaylari`. An address whose probe reaches the host, port and path of an earlier one
/// is left out.
std::vector<boost::urls::url> aranacakAdresler(std::string_view yururlukteki);

/// Sends the probe search through `istemci`: the address with its path and the query
/// "search=&j=1&c=1" in place of its own, within `yoklamaSuresi`. Does not fail: a probe that got
/// no answer says so in its result.
Beklenen<EverythingYoklamasi> everythingYokla(Istemci& istemci, boost::urls::url_view adres);
