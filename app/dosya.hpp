#pragma once

// File delivery and the drive roots it works with, and the query keys the search proxy forwards.

#include "http_sunucu.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

/// Query keys that the search proxy forwards, all in lower case.
inline constexpr std::array<std::string_view, 15> izinliParametreler{
    "search", "c", "p", "o", "j", "i", "w", "r", "m", "path_column", "date_created_column",
    "size_column", "date_modified_column", "sort", "ascending"};

/// True when the lower-case key is one of `izinliParametreler`.
bool izinliParametreMi(std::string_view kucukAnahtar);

/// The drive roots ("C:\") from A to Z whose status can be read now. Blocks while drives answer.
std::vector<std::string> surucuKokleri();

/// Handler of GET "/dosya": delivers a program file that lies below one of `kokler`.
asio::awaitable<void> dosyaSun(Istek& istek, Yanit& yanit, std::vector<std::string> const& kokler);
