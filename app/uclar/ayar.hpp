#pragma once

// The settings routes: the page at "/ayar" and the API below "/ayar/api/", with their Host and token
// guards, the save sequence and the probes of Everything.

#include "http/istek.hpp"
#include "http/yanit.hpp"

#include <string>
#include <string_view>

struct Nesil;

/// True when `token` is not empty and `sunulan` equals it byte for byte. Takes the same time
/// whatever the contents: every byte of the token is compared, with no early exit.
bool tokenEsitMi(std::string_view token, std::string_view sunulan);

/// The settings page's address: "http://" + listen address + "/ayar?t=" + token.
std::string ayarAdresi(std::string_view dinle, std::string_view token);

/// True when the request is addressed to the generation's listen address, by its own text or as
/// "localhost:" and its port.
bool yetkiliIstek(Nesil const& nesil, Istek const& istek);

/// Guard of the page: an addressed request. The token is the page's own check (see `ayarSayfa`).
bool ayarSayfasiKorumasi(Nesil const& nesil, Istek const& istek, Yanit& yanit);

/// Guard of the API: an addressed request with the token in the "X-Ayar-Token" header.
bool ayarApiKorumasi(Nesil const& nesil, Istek const& istek, Yanit& yanit);

/// GET "/ayar": the settings page when the query parameter "t" holds the token; without it (a link
/// of an earlier start, most often) 403 with a small Turkish page that says where the settings open.
Beklenen<void> ayarSayfa(Nesil& nesil, Istek& istek, Yanit& yanit);

/// GET "/ayar/api/config": the generation's settings as JSON.
Beklenen<void> ayarApi(Nesil& nesil, Istek& istek, Yanit& yanit);

/// POST "/ayar/api/kaydet": validates the settings of the body, test-opens a changed listen address,
/// writes the settings file and the start-with-Windows value, sets the status, answers
/// {"ok": true} (with "yeniAdres" when the address changed), and has the server restart on them
/// 300 ms later. A save that is refused gets a JSON error object (400, or 409 for an address in use).
Beklenen<void> kaydet(Nesil& nesil, Istek& istek, Yanit& yanit);

/// GET "/ayar/api/durum": the server's state as the page's top shows it: {"durum": the status
/// text, "aciklama": on the temporary port why the page is there and what to do (else empty),
/// "gecici": true on the temporary port}, "log": the log file's path when there is one, and, on
/// the temporary port once the listen address serves, "yeniAdres": the settings page there.
Beklenen<void> durumSun(Nesil& nesil, Istek& istek, Yanit& yanit);

/// GET "/ayar/api/everything": probes the query parameter "adres" (trimmed) or, without it, the
/// generation's search server, and answers {"adres", "durum", "sureMs", "mesaj"}. An "adres" that
/// a save would refuse gets a JSON error 400 with the check's message.
Beklenen<void> everythingSina(Nesil& nesil, Istek& istek, Yanit& yanit);

/// GET "/ayar/api/everything/bul": probes `aranacakAdresler` of the generation's search server in
/// turn, up to the first that answers as Everything, and answers {"adres": that one or null,
/// "denenenler": [each probe as `everythingSina` answers it]}.
Beklenen<void> everythingBul(Nesil& nesil, Istek& istek, Yanit& yanit);
