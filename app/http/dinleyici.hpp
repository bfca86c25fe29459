#pragma once

// Listeners on a listen address written as text ("127.0.0.1:7777").

#include "http/tamamlama.hpp"
#include "temel/metinli_hata.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/result.hpp>

#include <string>
#include <string_view>

/// Opens a listener on the listen address `dinle`. The failure's text names the address:
/// "<dinle> dinlenemedi: " and the system's text.
boost::system::result<asio::ip::tcp::acceptor, MetinliHata> adresteDinle(asio::io_context& io, std::string_view dinle);

/// True when a listener can be opened on `dinle` now; the trial listener is closed again at once.
/// Blocks while a host name is resolved.
bool dinlenebilirMi(std::string_view dinle);

/// "port " + `dinle` + " açılamadı (başka bir program kullanıyor olabilir)": what a save and a restart
/// say when the new address cannot be opened.
std::string portAcilamadiMetni(std::string_view dinle);
