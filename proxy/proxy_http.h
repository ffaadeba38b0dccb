// Small HTTP helpers of the proxy engine: request targets, message framing, hop-by-hop fields,
// header text and the short error answers. Start with BodyFraming and the two *Framing functions.
#pragma once

#include "proxy/proxy_options.h"

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/empty_body.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::proxy {

// Where a request goes: host and port of the origin, and the path to ask for there.
struct TargetUrl {
  std::string host;  // without brackets, also for IPv6 literals
  std::uint16_t port = 80;
  std::string path;  // origin form: "/..." (empty for a CONNECT authority)

  // "host:port", with an IPv6 literal in brackets.
  std::string authority() const;
  // "http://authority/path".
  std::string absolute() const;
};

// "http://host[:port][/path][?query]" (scheme and host without letter case); nothing otherwise.
std::optional<TargetUrl> parse_absolute_http_url(std::string_view target);
// "host:port" of a CONNECT request; the port is required.
std::optional<TargetUrl> parse_authority(std::string_view authority);

// How the end of one message body is found.
struct BodyFraming {
  enum class Kind { none, length, chunked, until_close };
  Kind kind = Kind::none;
  std::uint64_t length = 0;
};

// True when the message names transfer codings whose last one is not chunked (`chunked` tells
// whether the parser found chunked last). Such a request cannot be framed at all; such a
// response ends at the connection's close.
bool has_unframed_transfer_coding(const boost::beast::http::fields& fields, bool chunked);

BodyFraming request_framing(const boost::beast::http::request_parser<boost::beast::http::empty_body>& parser);
// `head_request`: the request was HEAD, so the response carries no body whatever its header says.
BodyFraming response_framing(const boost::beast::http::response_parser<boost::beast::http::empty_body>& parser,
                             bool head_request);

// Removes the fields that belong to one connection only (Connection and what it names,
// Keep-Alive, Proxy-Connection, Proxy-Authorization, Proxy-Authenticate, TE, Trailer, Upgrade).
// Content-Length and Transfer-Encoding stay: bodies are relayed in their own framing.
void strip_hop_by_hop(boost::beast::http::fields& fields);
// The same for a message that switches protocols: afterwards only "Connection: Upgrade" and the
// Upgrade field, as they were, are left of the connection's fields.
void strip_hop_by_hop_keeping_upgrade(boost::beast::http::fields& fields);
// True when the request asks to switch protocols (Connection: upgrade plus an Upgrade field).
bool wants_upgrade(const boost::beast::http::request_header<>& header);

std::string header_text(const boost::beast::http::request_header<>& header);
std::string header_text(const boost::beast::http::response_header<>& header);

// The size line of a chunk of `size` bytes ("1a2b\r\n"), and a whole chunk holding `data`
// (empty for empty data, which must not pass for the last chunk).
std::string chunk_size_line(std::size_t size);
std::string chunk_of(std::string_view data);

// A complete short answer of the proxy itself: status line, plain-text one-line body, closing.
std::string error_answer(int status, std::string_view reason);

}  // namespace lanyou::proxy
