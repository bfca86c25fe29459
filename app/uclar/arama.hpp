#pragma once

// The search proxy: a search request of the web application forwarded to the search server.

#include "http/istek.hpp"
#include "http/yanit.hpp"

#include <array>
#include <string_view>

struct Nesil;

/// Query keys that the search proxy forwards, all in lower case.
inline constexpr std::array<std::string_view, 15> izinliParametreler{"search",
                                                                     "c",
                                                                     "p",
                                                                     "o",
                                                                     "j",
                                                                     "i",
                                                                     "w",
                                                                     "r",
                                                                     "m",
                                                                     "path_column",
                                                                     "date_created_column",
                                                                     "size_column",
                                                                     "date_modified_column",
                                                                     "sort",
                                                                     "ascending"};

/// True when the lower-case key is one of `izinliParametreler`.
bool izinliParametreMi(std::string_view kucukAnahtar);

/// Handler of the searches: keeps the query keys of `izinliParametreler` (compared in lower case),
/// requires a non-empty "search" (400 "search parametresi gerekli"), asks the generation's search
/// server through its outgoing client and answers with that server's status and body as JSON;
/// 502 when no answer came, and at once when the search server's address is the program's own.
/// A body that breaks off ends the reply short.
Beklenen<void> aramaVekili(Nesil& nesil, Istek& istek, Yanit& yanit);
