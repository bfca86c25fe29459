#pragma once

// The two reply forms every handler uses: the plain-text error reply and the JSON reply.

#include "http_sunucu.hpp"

#include <string_view>

/// Error reply: the status and "mesaj\n" as plain text. Drops any "Content-Length", sets
/// "Content-Type" "text/plain; charset=utf-8" and "X-Content-Type-Options" "nosniff", keeps every
/// other header set before. A write failure is ignored.
asio::awaitable<void> hataYaz(Yanit& yanit, unsigned durum, std::string_view mesaj);

/// JSON reply: "Content-Type" "application/json; charset=utf-8", "Cache-Control" "no-store", the
/// status, and `json` (one compact JSON value) followed by one line feed. A write failure is ignored.
asio::awaitable<void> jsonMetniYaz(Yanit& yanit, unsigned durum, std::string json);
