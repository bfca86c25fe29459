#include "http/baglanti_sirasi.hpp"

#include <algorithm>

void baglantiSirasinaDiz(std::span<boost::asio::ip::tcp::endpoint> uclar) {
  // Iterators, not the range form: clang 14 (the fuzz build) cannot take a span as a range of
  // libstdc++ 12.
  std::stable_partition(uclar.begin(), uclar.end(), [](boost::asio::ip::tcp::endpoint const& uc) {
    return uc.address().is_v4() && uc.address().to_v4().is_loopback();
  });
}
