#include "http/is_havuzu.hpp"

#include <chrono>
#include <thread>

IsHavuzu& IsHavuzu::surec() {
  static IsHavuzu havuz;
  return havuz;
}

IsHavuzu::~IsHavuzu() {
  isleriBekle();
  havuz_.join();
}

void IsHavuzu::isleriBekle() const {
  while (suren_.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
