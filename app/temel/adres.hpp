#pragma once

// TCP addresses written as text: host, colon, port.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/result.hpp>
#include <boost/url/url_view_base.hpp>

#include <optional>
#include <string>
#include <string_view>

struct HostPort {
  std::string Host;
  std::string Port;
};

/// A whole number written as an optional sign and decimal digits, nothing else; values above a
/// million come back as some value above a million. Nothing for any other text.
std::optional<long> tamsayiCoz(std::string_view metin);

/// Splits "host:port" ("[host]:port" for bracketed hosts) at the last colon; nullopt when there
/// is no colon, the host holds a colon outside brackets, or a bracket stands out of place.
std::optional<HostPort> adresBol(std::string_view adres);

/// Writes the port of the listen address `dinle` as its plain decimal digits ("+07791" becomes
/// "7791") when it is a number from 0 to 65535; any other text stays as it is. The Host check
/// compares the text, so a port written otherwise would refuse every request.
void portuSadelestir(std::string& dinle);

/// The endpoint to listen on for a listen address: the host must be "127.0.0.1" or "localhost"
/// (resolved, IPv4 first, to a loopback address), any other host fails. The port is a decimal
/// number from 1 to 65535 with an optional "+"; 0 (or an empty port) fails with its own text, as
/// another host does. Blocks while the name is resolved.
boost::system::result<boost::asio::ip::tcp::endpoint> dinlemeNoktasi(std::string_view adres);

/// True when `host` (the request's host with its port) names the listen address `dinle`: equal
/// to it byte for byte, or "localhost:" followed by its port. A listen address that does not split
/// admits nothing.
bool hostIzinliMi(std::string_view host, std::string_view dinle);

/// True when the search server's address `hedef` names the listen address `dinle`: the same port
/// (80 when the address has none), and hosts that both are "127.0.0.1" or "localhost" (in any
/// case). A listen address that does not split names nothing.
bool kendiAdresiMi(boost::urls::url_view_base const& hedef, std::string_view dinle);
