#pragma once

// The reply parser of the client's exchanges.

#include "http/tamamlama.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace istemci {

/// Of the reply's header only the status and "Location" are kept (the framing and keep-alive the
/// parser reads itself): the caller gets the status and the body, never the other fields, so they
/// are not stored. The body goes straight into the caller's buffer, as far as it reaches; the
/// parser then stops with need_buffer.
class CevapAyristirici final : public http::basic_parser<false> {
 public:
  unsigned durum() const { return durum_; }
  /// The first "Location" field; none when none came.
  std::optional<std::string> const& konum() const { return konum_; }
  /// Where the next body bytes go; what is left of it tells how much came.
  void hedef(asio::mutable_buffer tampon) { hedef_ = tampon; }
  std::size_t hedefKalan() const { return hedef_.size(); }

 private:
  void on_request_impl(http::verb, beast::string_view, beast::string_view, int, error_code&) override {}
  void on_response_impl(int kod, beast::string_view, int, error_code&) override { durum_ = static_cast<unsigned>(kod); }
  void on_field_impl(http::field ad, beast::string_view, beast::string_view deger, error_code&) override {
    if (ad == http::field::location && !konum_) konum_.emplace(deger);
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(boost::optional<std::uint64_t> const&, error_code&) override {}
  std::size_t on_body_impl(beast::string_view govde, error_code& ec) override { return al(govde, ec); }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view govde, error_code& ec) override {
    return al(govde, ec);
  }
  void on_finish_impl(error_code&) override {}

  std::size_t al(beast::string_view govde, error_code& ec) {
    std::size_t const n = asio::buffer_copy(hedef_, asio::buffer(govde));
    hedef_ += n;
    if (n < govde.size()) ec = http::error::need_buffer;
    return n;
  }

  unsigned durum_ = 0;
  std::optional<std::string> konum_;
  asio::mutable_buffer hedef_;
};

}  // namespace istemci
