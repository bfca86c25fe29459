#pragma once

// The route table: which request reaches which handler, behind which guard.

#include "http/http_sunucu.hpp"
#include "http/yanit.hpp"

#include <memory>
#include <string>
#include <string_view>

struct Nesil;

/// Builds the request handler of a generation: each request goes to the first row of the route
/// table that its path and method match; a row whose guard refuses gets 403 "yetkisiz".
Isleyici mux(std::shared_ptr<Nesil> nesil);

/// The fields the gate of the web application's routes adds to the replies to the allowed origin
/// `koken`; a generation makes them once.
HazirBasliklar kokenBasliklari(std::string_view koken);

/// Cleans a request path: "." and ".." resolved, runs of "/" collapsed, a trailing "/" kept, a
/// leading "/" added.
std::string temizIstekYolu(std::string_view yol);

/// True when cleaning leaves the path as it is (`temizIstekYolu(yol) == yol`), found without
/// making the cleaned copy.
bool temizMi(std::string_view yol);
