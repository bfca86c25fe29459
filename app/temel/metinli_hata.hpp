#pragma once

// A failure with its code and the text that log lines and replies show.

#include <boost/system/error_code.hpp>

#include <string>

struct MetinliHata {
  boost::system::error_code Kod;
  std::string Metin;

  /// True when there is a failure.
  explicit operator bool() const { return Kod.failed() || !Metin.empty(); }
};
