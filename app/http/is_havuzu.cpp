#include "http/is_havuzu.hpp"

#include <chrono>
#include <thread>

boost::asio::thread_pool& blokluHavuz() {
  static boost::asio::thread_pool havuz(4);
  return havuz;
}

void havuzIsleriniBekle() {
  while (havuz_detay::suren.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
