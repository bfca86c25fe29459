#include "havuz.hpp"

boost::asio::thread_pool& blokluHavuz() {
  static boost::asio::thread_pool havuz(4);
  return havuz;
}
