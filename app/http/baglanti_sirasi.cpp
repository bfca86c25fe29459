#include "http/baglanti_sirasi.hpp"

#include <algorithm>

void baglantiSirasinaDiz(std::span<boost::asio::ip::tcp::endpoint> uclar) {
  std::ranges::stable_partition(uclar, [](boost::asio::ip::tcp::endpoint const& uc) {
    return uc.address().is_v4() && uc.address().to_v4().is_loopback();
  });
}
