#pragma once

// Delivery of program files below the allowed root folders (the rules in temel/kokler.hpp).

#include "http/istek.hpp"
#include "http/yanit.hpp"

struct Nesil;

/// Handler of GET "/dosya": delivers the file named by the query parameter "yol" when its
/// extension is allowed and it lies below one of the generation's root folders, and once opened the
/// file's final path passes `KokSonYollari::reddi` too: the first 64 KiB
/// read on the blocking pool, the rest sent by the system where it can (sendfile) or in chunks
/// read on the pool; otherwise an error reply (403, 404 or 400). A failure while copying ends the
/// reply short.
Beklenen<void> dosyaSun(Nesil& nesil, Istek& istek, Yanit& yanit);
