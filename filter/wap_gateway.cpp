// Requests through a WAP gateway: the browser's header fields a phone would also send go along,
// the gateway's answer comes back with its WSP status turned HTTP, and a failing gateway gets
// the error page of its own.
#include "filter/wap_gateway.h"

#include "filter/error_page.h"
#include "text/ascii_text.h"
#include "text/host_port.h"
#include "wsp/client.h"

#include <array>
#include <variant>

namespace lanyou::filter {
namespace {

namespace http = boost::beast::http;

// The request fields that go to the gateway; the gateway sets the rest (Host, Via, framing).
// Accept is not among them: the WSP client sends a phone's list, which names compiled decks and
// not WML text, so the gateway compiles every deck as it did for phones.
constexpr std::array kForwardedFields = {
    http::field::accept_charset, http::field::accept_language, http::field::user_agent,   http::field::content_type,
    http::field::cookie,         http::field::referer,         http::field::authorization};

// Reply fields that described the WSP framing, not the content: the proxy frames the answer anew.
bool is_framing_field(std::string_view name) {
  return text::equals_ignoring_ascii_case(name, "Content-Length") ||
         text::equals_ignoring_ascii_case(name, "Transfer-Encoding") ||
         text::equals_ignoring_ascii_case(name, "Connection") || text::equals_ignoring_ascii_case(name, "Content-Type");
}

proxy::ReplacedResponse gateway_failure(const WapGateway& gateway, const std::string& url, const wsp::FetchError& error,
                                        const std::string& style_base) {
  ErrorPageText text;
  text.kind = PageError::gateway_failed;
  text.url = url;
  text.gateway = wap_gateway_address(gateway);
  text.technical = "WAP gateway " + text.gateway + " (" + std::string(wap_gateway_mode_name(gateway.connectionless)) +
                   "): " + wsp::describe(error.kind) + ": " + error.message;
  text.style_base = style_base;
  proxy::ReplacedResponse page;
  page.header.result(http::status::bad_gateway);
  page.header.set(http::field::content_type, "text/html; charset=utf-8");
  page.header.set(http::field::cache_control, "no-store");
  page.body = error_page_html(text);
  return page;
}

}  // namespace

std::optional<WapGateway> parse_wap_gateway(std::string_view address, bool connectionless) {
  if (address.empty()) return std::nullopt;
  std::optional<text::HostPort> host_port;
  if (address.front() == '[' && address.back() == ']') {
    host_port = text::HostPort{std::string(address.substr(1, address.size() - 2)), 0};
  } else if (address.find(':') == std::string_view::npos) {
    host_port = text::HostPort{std::string(address), 0};
  } else {
    host_port = text::split_host_port(address);
  }
  if (!host_port || host_port->host.empty()) return std::nullopt;
  WapGateway gateway;
  gateway.host = host_port->host;
  gateway.port = host_port->port;
  gateway.connectionless = connectionless;
  return gateway;
}

std::optional<WapGateway> gateway_of(const settings::WapGatewaySetting& setting) {
  if (!setting.on) return std::nullopt;
  return parse_wap_gateway(setting.address, setting.connectionless);
}

std::string wap_gateway_address(const WapGateway& gateway) {
  const std::uint16_t port = gateway.port != 0
                                 ? gateway.port
                                 : (gateway.connectionless ? wsp::kConnectionlessPort : wsp::kConnectionOrientedPort);
  const bool v6 = gateway.host.find(':') != std::string::npos;
  return (v6 ? "[" + gateway.host + "]" : gateway.host) + ":" + std::to_string(port);
}

std::string_view wap_gateway_mode_name(bool connectionless) { return connectionless ? "connectionless" : "session"; }

std::optional<bool> parse_wap_gateway_mode(std::string_view name) {
  if (text::equals_ignoring_ascii_case(name, "connectionless")) return true;
  if (text::equals_ignoring_ascii_case(name, "session")) return false;
  return std::nullopt;
}

bool goes_through_gateway(const proxy::RequestInfo& request) {
  return request.method == "GET" || request.method == "POST";
}

proxy::ReplacedResponse fetch_through_gateway(const WapGateway& gateway, const proxy::RequestInfo& request,
                                              const http::request_header<>& header, std::string body,
                                              const std::string& style_base, wsp::PduTrace* trace) {
  wsp::HeaderList fields;
  for (const auto field : kForwardedFields) {
    const auto [first, last] = header.equal_range(field);
    for (auto it = first; it != last; ++it) {
      fields.emplace_back(std::string(it->name_string()), std::string(it->value()));
    }
  }
  wsp::FetchOptions options;
  options.gateway_host = gateway.host;
  options.gateway_port = gateway.port;
  options.connectionless = gateway.connectionless;
  options.timeout = gateway.timeout;
  options.trace = trace;
  const auto fetched = wsp::fetch(request.url, request.method, fields, body, options);
  if (const auto* error = std::get_if<wsp::FetchError>(&fetched)) {
    return gateway_failure(gateway, request.url, *error, style_base);
  }
  const auto& reply = std::get<wsp::FetchResponse>(fetched);
  proxy::ReplacedResponse response;
  response.header.result(static_cast<http::status>(reply.status));
  if (!reply.content_type.empty()) response.header.set(http::field::content_type, reply.content_type);
  for (const auto& [name, value] : reply.headers) {
    if (!is_framing_field(name)) response.header.insert(name, value);
  }
  response.body = reply.body;
  return response;
}

}  // namespace lanyou::filter
