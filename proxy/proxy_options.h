// The settings and callbacks of the HTTP forward-proxy engine that both of the program's proxies use.
// Start with ProxyOptions; the callbacks below it say where each request goes and what a response becomes.
#pragma once

#include "proxy/proxy_access.h"
#include "text/host_port.h"

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::proxy {

// An HTTP proxy that requests can be sent through.
using ProxyAddress = text::HostPort;

// Where one request goes: nothing means straight to the origin server.
using UpstreamChoice = std::optional<ProxyAddress>;

// The request a callback is asked about.
struct RequestInfo {
  std::string method;
  // "http://host:port/path?query" for a plain request, "host:port" for a CONNECT tunnel.
  std::string url;
};

using ResponseHeader = boost::beast::http::response_header<>;

// What a buffering hook hands back: the header and body that replace the upstream's answer.
// The proxy sets Content-Length from the body and drops any Transfer-Encoding.
struct ReplacedResponse {
  ResponseHeader header;
  std::string body;
};

// The hook's decision about one response. With `replace` empty the response passes on, carrying
// whatever edits the hook made to the header (the framing fields must stay as they are).
// With `replace` set, the body is read whole, decoded of chunking, up to `buffer_cap` bytes and
// handed to `replace`; a longer body passes on unchanged after all.
struct ResponseDecision {
  std::function<ReplacedResponse(ResponseHeader header, std::string body)> replace;
  std::size_t buffer_cap = 0;
  // `replace` blocks (it waits for another process): it runs on a hook thread whatever the
  // body's size, never on an io thread.
  bool blocks = false;
};

// Called on an io thread once the upstream's response header has arrived (hop-by-hop fields
// already removed); it may edit the header in place. The decision's `replace` runs later, on a
// hook thread.
using ResponseHook = std::function<ResponseDecision(const RequestInfo&, ResponseHeader&)>;
// Why the proxy answers a plain request itself instead of passing on the upstream's answer.
enum class ProxyFailure { refused, unknown_host, timed_out, reset, other };
// Makes the HTML page of such an answer (status 502 or 504) for the client to show; `reason` is
// the technical one-line reason, and `failed_proxy` the upstream proxy when the failure lies with
// it (it could not be reached, or it dropped the request) rather than with the site. An empty
// result keeps the plain one-line text.
using FailurePage = std::function<std::string(const RequestInfo&, ProxyFailure, std::string_view reason,
                                              const UpstreamChoice& failed_proxy)>;
// Called on an io thread before a plain request is forwarded, with the header as it will go out;
// it may edit that header, or answer the request itself by returning a response.
using RequestHook =
    std::function<std::optional<ReplacedResponse>(const RequestInfo&, boost::beast::http::request_header<>&)>;
// Answers a plain request by work that blocks (a fetch over another protocol): given the header
// as it would go out and the request's whole body, it returns the whole response.
using BlockingAnswer = std::function<ReplacedResponse(const boost::beast::http::request_header<>&, std::string body)>;
// Called on an io thread after the request hook, for a request it left to be forwarded; an empty
// result forwards it. Otherwise the request goes nowhere: its body is read whole (at most
// ProxyOptions::answered_body_cap bytes, 413 past that) and the answer runs on a hook thread.
using RequestAnswerer = std::function<BlockingAnswer(const RequestInfo&, const boost::beast::http::request_header<>&)>;
// Called on an io thread each time a request or tunnel is forwarded, so a change of route applies
// to every later request at once.
using UpstreamChooser = std::function<UpstreamChoice(const RequestInfo&)>;
// Receives one line per failure worth knowing about, from any io thread.
using ProxyLog = std::function<void(std::string_view line)>;

struct ProxyOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: the system chooses
  unsigned threads = 2;
  // Threads that run the response hook's `replace` and answer_request's answers, apart from the
  // io threads, so a long conversion or a slow answer keeps no other client waiting.
  unsigned hook_threads = 2;
  // Bodies up to this size are replaced on the io thread itself, unless the decision says its
  // `replace` blocks: their conversion takes a few microseconds, less than the two thread
  // hand-overs a hook thread would cost.
  std::size_t inline_replace_limit = 16u * 1024u;
  // The most that all responses being read whole for `replace` may hold together; a response
  // that would go past it passes on unchanged, as one past its own `buffer_cap` does.
  std::size_t buffered_total_cap = 64u << 20;

  UpstreamChooser choose_upstream;  // empty: always direct
  ResponseHook on_response;         // empty: every response passes on unchanged
  RequestHook on_request;           // empty: every request goes out as the client sent it
  RequestAnswerer answer_request;   // empty: every request is forwarded
  FailurePage failure_page;         // empty: failures are answered with one line of text
  ProxyLog log;                     // empty: failures go unreported
  AccessRules access;               // default: every client, every port, every destination

  // The largest request body that answer_request's answers are handed.
  std::size_t answered_body_cap = 1u << 20;

  std::size_t max_sessions = 1024;
  std::size_t header_limit = 32 * 1024;
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
  // How long a connection may stay silent, the same on every path: a client that sends no
  // (complete) request header is dropped, an upstream that does not begin its answer gets the
  // client a 504, a body that stalls closes both sides, and so does a tunnel (CONNECT,
  // WebSocket) silent in both directions.
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
};

}  // namespace lanyou::proxy
