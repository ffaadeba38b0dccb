// The proxy engine's HTTP helpers: parsing targets, framing rules, hop-by-hop fields, header text.
// Start reading at parse_absolute_http_url.
#include "proxy/proxy_http.h"

#include "text/ascii_text.h"
#include "text/host_port.h"

#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace lanyou::proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace {

// The colon is allowed for IPv6 literals, whose brackets are gone by now. The cast matters because
// isalnum is undefined for negative char values.
bool valid_host(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == ':';
  });
}

// "host", "host:port", "[v6]" or "[v6]:port"; the port is `default_port` when absent. A port
// is split off by text::split_host_port, the one parser of "host:port".
std::optional<TargetUrl> parse_host_port(std::string_view text, std::optional<std::uint16_t> default_port) {
  const bool bracketed = text.starts_with('[');
  const auto close = bracketed ? text.find(']') : std::string_view::npos;
  if (bracketed && close == std::string_view::npos) return std::nullopt;
  // After a closing bracket any further text counts as a port part and is left to split_host_port;
  // without brackets a colon decides, since colons inside brackets belong to the address.
  const bool has_port = bracketed ? close + 1 < text.size() : text.find(':') != std::string_view::npos;
  TargetUrl url;
  if (has_port) {
    auto split = text::split_host_port(text);
    // A colon in a host without brackets (an IPv6 literal written bare) leaves it unclear where the port starts.
    if (!split || split->port == 0 || (!bracketed && split->host.find(':') != std::string::npos)) return std::nullopt;
    url.host = std::move(split->host);
    url.port = split->port;
  } else {
    // Without a default the port is mandatory, which is how parse_authority refuses a CONNECT
    // target such as "example.com".
    if (!default_port) return std::nullopt;
    // For "[::1]" the closing bracket is at index 4, so the three characters from index 1 give
    // "::1".
    url.host = std::string(bracketed ? text.substr(1, close - 1) : text);
    url.port = *default_port;
  }
  if (!valid_host(url.host)) return std::nullopt;
  url.host = text::ascii_lowered(url.host);
  return url;
}

// The field names listed in every Connection field, in lower case.
std::vector<std::string> connection_tokens(const http::fields& fields) {
  std::vector<std::string> tokens;
  // Beast keeps fields of the same name next to each other, so walking on from the first match
  // until the name changes visits every Connection field.
  for (auto it = fields.find(http::field::connection); it != fields.end() && it->name() == http::field::connection;
       ++it) {
    std::string_view value(it->value().data(), it->value().size());
    while (!value.empty()) {
      auto comma = value.find(',');
      const auto token = text::trim_spaces_and_tabs(value.substr(0, comma));
      // The tokens are copies, not views into the fields, because strip_hop_by_hop erases fields
      // while it walks them. Empty list items are dropped: "Keep-Alive, , X-Foo" gives
      // "keep-alive" and "x-foo".
      if (!token.empty()) tokens.push_back(text::ascii_lowered(token));
      value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
  }
  return tokens;
}

void append_fields(std::string& out, const http::fields& fields) {
  for (const auto& field : fields) {
    // The name is taken as text because fields Beast does not know all share one enum value and
    // would lose their names.
    out.append(field.name_string().data(), field.name_string().size());
    out += ": ";
    out.append(field.value().data(), field.value().size());
    out += "\r\n";
  }
  // The empty line ends the header, so nothing but the body may be appended after this.
  out += "\r\n";
}

}  // namespace

// The port is written even when it is 80: "example.com:80", "[::1]:8080".
std::string TargetUrl::authority() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string TargetUrl::absolute() const { return "http://" + authority() + path; }

std::optional<TargetUrl> parse_absolute_http_url(std::string_view target) {
  constexpr std::string_view scheme = "http://";
  if (target.size() <= scheme.size() || !text::starts_with_ignoring_ascii_case(target, scheme)) return std::nullopt;
  target.remove_prefix(scheme.size());
  // The authority ends at the first of these characters, since a query or fragment may follow the
  // host without a slash.
  auto path_start = target.find_first_of("/?#");
  auto authority = target.substr(0, path_start);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user information in a proxy request
  auto url = parse_host_port(authority, 80);
  if (!url) return std::nullopt;
  std::string_view path = path_start == std::string_view::npos ? std::string_view() : target.substr(path_start);
  path = path.substr(0, path.find('#'));
  url->path = path.empty() || path.front() != '/' ? "/" + std::string(path) : std::string(path);
  return url;
}

std::optional<TargetUrl> parse_authority(std::string_view authority) {
  return parse_host_port(authority, std::nullopt);
}

bool has_unframed_transfer_coding(const http::fields& fields, bool chunked) {
  return !chunked && fields.find(http::field::transfer_encoding) != fields.end();
}

// A request without chunked coding or a positive length has no body; it never ends at close, as
// the client must stay connected for the answer. Unframed codings are not detected here:
// has_unframed_transfer_coding is the separate test for them.
BodyFraming request_framing(const http::request_parser<http::empty_body>& parser) {
  if (parser.chunked()) return {BodyFraming::Kind::chunked};
  if (auto length = parser.content_length(); length && *length > 0) return {BodyFraming::Kind::length, *length};
  return {};
}

BodyFraming response_framing(const http::response_parser<http::empty_body>& parser, bool head_request) {
  const int status = parser.get().result_int();
  // This comes before any look at the framing fields, because answers to HEAD and 304 answers may
  // state the length of a body they do not carry. Waiting for those bytes would stall the
  // connection.
  if (head_request || status / 100 == 1 || status == 204 || status == 304) return {};
  if (parser.chunked()) return {BodyFraming::Kind::chunked};
  // Codings that do not end in chunked leave the end of the body to the connection's close,
  // whatever Content-Length says.
  if (has_unframed_transfer_coding(parser.get(), false)) return {BodyFraming::Kind::until_close};
  if (auto length = parser.content_length()) {
    return *length > 0 ? BodyFraming{BodyFraming::Kind::length, *length} : BodyFraming{};
  }
  // With neither chunked coding nor a length, only the close of the connection marks the end.
  return {BodyFraming::Kind::until_close};
}

void strip_hop_by_hop(http::fields& fields) {
  // The names must be collected before the loop below erases the Connection field that lists them.
  for (const auto& token : connection_tokens(fields)) {
    // A Connection field that names the framing fields is not obeyed for them: the body is relayed
    // in its own framing, and without them the receiver could not find its end.
    if (token != "content-length" && token != "transfer-encoding") fields.erase(token);
  }
  for (auto field : {http::field::connection, http::field::keep_alive, http::field::proxy_connection,
                     http::field::proxy_authorization, http::field::proxy_authenticate, http::field::te,
                     http::field::trailer, http::field::upgrade}) {
    fields.erase(field);
  }
}

void strip_hop_by_hop_keeping_upgrade(http::fields& fields) {
  // The value is copied first because stripping erases the field it lives in. Call this only for a
  // message that has an Upgrade field, or an empty one is added.
  const std::string protocol(fields[http::field::upgrade]);
  strip_hop_by_hop(fields);
  fields.set(http::field::connection, "Upgrade");
  fields.set(http::field::upgrade, protocol);
}

bool wants_upgrade(const http::request_header<>& header) {
  auto tokens = connection_tokens(header);
  // The tokens are already in lower case, so "Connection: keep-alive, Upgrade" matches.
  return header.count(http::field::upgrade) > 0 && std::find(tokens.begin(), tokens.end(), "upgrade") != tokens.end();
}

std::string header_text(const http::request_header<>& header) {
  std::string out;
  out.reserve(512);
  out.append(header.method_string().data(), header.method_string().size());
  out += ' ';
  out.append(header.target().data(), header.target().size());
  // Version 10 is Beast's number for HTTP/1.0; every other value goes out as 1.1.
  out += header.version() == 10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n";
  append_fields(out, header);
  return out;
}

std::string header_text(const http::response_header<>& header) {
  std::string out;
  out.reserve(512);
  // The status line says HTTP/1.1 whatever version the header object holds.
  out += "HTTP/1.1 " + std::to_string(header.result_int()) + ' ';
  auto reason = header.reason();
  // An upstream may send no reason phrase; the standard phrase for the status then fills the gap.
  if (reason.empty()) reason = http::obsolete_reason(header.result());
  out.append(reason.data(), reason.size());
  out += "\r\n";
  append_fields(out, header);
  return out;
}

std::string chunk_size_line(std::size_t size) {
  // A 64-bit size needs at most 16 hex digits, and with the line end and the terminating zero that
  // makes 19 bytes. A size of 6699 gives "1a2b".
  char line[24];
  const int length = std::snprintf(line, sizeof line, "%zx\r\n", size);
  return std::string(line, static_cast<std::size_t>(length));
}

std::string chunk_of(std::string_view data) {
  // Framed like other data, an empty piece would come out as "0\r\n\r\n", which take_chunked reads
  // as the end of the body.
  if (data.empty()) return {};
  return chunk_size_line(data.size()) + std::string(data) + "\r\n";
}

std::string error_answer(int status, std::string_view reason) {
  auto phrase = http::obsolete_reason(static_cast<http::status>(status));
  // The body is built first because Content-Length counts its bytes: status 502 with reason
  // "refused" gives "502 Bad Gateway: refused" and a newline, 25 bytes. The reason appears only in
  // the body, not in the status line.
  std::string body = std::to_string(status) + " " + std::string(phrase) + ": " + std::string(reason) + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(phrase) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace lanyou::proxy
