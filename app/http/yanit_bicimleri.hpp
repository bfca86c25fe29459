#pragma once

// The reply forms every handler uses: the plain-text error reply and the JSON replies.

#include "http/yanit.hpp"
#include "temel/json_yaz.hpp"

#include <string>
#include <string_view>
#include <utility>

/// Error reply: the status and "mesaj\n" as plain text. Drops any "Content-Length", sets
/// "Content-Type" "text/plain; charset=utf-8" and "X-Content-Type-Options" "nosniff", keeps every
/// other header set before. A write failure is ignored.
Beklenen<void> duzHataYaz(Yanit& yanit, unsigned durum, std::string_view mesaj);

/// JSON reply: "Content-Type" "application/json; charset=utf-8", "Cache-Control" "no-store", the
/// status, and `json` (one compact JSON value) followed by one line feed. A write failure is ignored.
Beklenen<void> hazirJsonYaz(Yanit& yanit, unsigned durum, std::string json);

/// JSON reply with status 200 and `json` (one compact JSON value). A write failure is ignored.
Beklenen<void> jsonYaz(Yanit& yanit, std::string json);

/// JSON reply with the given status: `deger` writes one value through a compact `JsonYazici`.
/// A write failure is ignored.
template <class Yazan>
Beklenen<void> yazJSON(Yanit& yanit, unsigned durum, Yazan&& deger) {
  // Not a coroutine itself: the text is made here and moved into the reply's own frame.
  std::string json;
  JsonYazici yazici(json);
  std::forward<Yazan>(deger)(yazici);
  return hazirJsonYaz(yanit, durum, std::move(json));
}

/// JSON reply with the given status and the error object {"hata": mesaj}. A write failure is
/// ignored.
Beklenen<void> yazHata(Yanit& yanit, unsigned durum, std::string_view mesaj);
