// The proxy's per-connection work: request headers in, upstream chosen, request relayed, answer
// relayed back (or buffered for the response hook), tunnels for CONNECT and protocol switches.
// Start reading at Session::run; forward and answer_response hold the plain-HTTP path.
#include "proxy/proxy_session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>

#include <array>
#include <limits>
#include <optional>

#include "proxy/proxy_splice.h"

namespace lanyou::proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace {

using tcp = asio::ip::tcp;

// How much is read from a socket at a time on the copying path.
constexpr std::size_t kRelayChunk = 64 * 1024;
// Bodies with at least this much still to come are moved inside the kernel instead.
constexpr std::uint64_t kSpliceThreshold = 256 * 1024;
// The answer to a client of another host that asks for this host itself.
constexpr const char* kOwnHostAnswer = "this proxy leads clients of other hosts to no address of its own host";

// "443" or "443 or 8443" or "443, 8443 or 8444".
std::string connect_ports_text(const AccessRules& access) {
  std::string text;
  for (std::size_t i = 0; i < access.connect_ports.size(); ++i) {
    if (i > 0) text += i + 1 == access.connect_ports.size() ? " or " : ", ";
    text += std::to_string(access.connect_ports[i]);
  }
  return text;
}

// How long a closing connection is drained so the client reads our answer before a reset.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 1 << 20;
// Bodies never pass through the parser, so it needs no limit; Beast 1.74 mishandles "no limit"
// (boost::none) with a Content-Length, hence the largest number instead.
constexpr std::uint64_t kNoBodyLimit = std::numeric_limits<std::uint64_t>::max();

bool quiet(const error_code& ec) {
  return ec == asio::error::eof || ec == http::error::end_of_stream || ec == asio::error::operation_aborted;
}

bool is_parse_error(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// Requests that may be sent again when a kept connection turns out to have been closed.
bool safe_to_repeat(http::verb method) {
  return method == http::verb::get || method == http::verb::head || method == http::verb::options;
}

std::string_view view(const beast::flat_buffer& buffer) {
  auto data = buffer.data();
  return {static_cast<const char*>(data.data()), data.size()};
}

std::string seconds_text(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

Session::Session(tcp::socket socket, const ProxyOptions& options, UpstreamPool& pool,
                 std::atomic<std::size_t>& sessions, DescriptorShortage& shortage, asio::any_io_executor hook_executor,
                 BufferBudget& budget)
    : client_(std::move(socket)),
      options_(options),
      pool_(pool),
      sessions_(sessions),
      shortage_(shortage),
      hook_executor_(std::move(hook_executor)),
      budget_(budget),
      deadline_(std::make_shared<SessionDeadline>(client_.get_executor(), options.idle_timeout)) {
  error_code ignored;
  client_.socket().set_option(tcp::no_delay(true), ignored);
  if (options_.access.shield_own_host) {
    const auto client = client_.socket().remote_endpoint(ignored);
    if (ignored || !plain_address(client.address()).is_loopback()) destinations_ = Destinations::other_hosts;
  }
}

Session::~Session() {
  deadline_->stop();
  --sessions_;
}

asio::awaitable<void> Session::run() {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  for (;;) {
    http::request_parser<http::empty_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(options_.header_limit));
    parser.body_limit(kNoBodyLimit);
    {
      const auto step = deadline_->watch(client_.socket());
      co_await http::async_read_header(client_, client_buffer_, parser, token);
      ec = step.outcome(ec);
    }
    if (ec == http::error::header_limit) {
      co_await answer(431, "the request header is larger than " + std::to_string(options_.header_limit) + " bytes");
    } else if (is_parse_error(ec)) {
      co_await answer(400, "malformed request (" + ec.message() + ")");
    } else if (ec) {
      // A client that says nothing for the idle time is simply let go.
      if (ec != beast::error::timeout) report("reading a request", ec);
    }
    if (ec) co_return;

    const auto& request = parser.get();
    if (request.method() == http::verb::connect) {
      co_await tunnel(std::string(request.target()));
      co_return;
    }
    if (has_unframed_transfer_coding(request, parser.chunked())) {
      co_await answer(400, "a request's Transfer-Encoding must end in chunked");
      co_return;
    }
    auto url = parse_absolute_http_url(std::string_view(request.target().data(), request.target().size()));
    if (!url) {
      co_await answer(400, "this is a proxy: a request must name an absolute http:// address");
      co_return;
    }
    if (!co_await forward(parser, *url)) co_return;
  }
}

asio::awaitable<void> Session::refuse_busy() { co_await answer(503, "the proxy has too many connections open"); }

UpstreamChoice Session::choose(const RequestInfo& info) {
  if (!options_.choose_upstream) return std::nullopt;
  try {
    return options_.choose_upstream(info);
  } catch (const std::exception& e) {
    if (options_.log) options_.log("choosing the route of " + info.url + " failed: " + e.what());
    return std::nullopt;
  }
}

asio::awaitable<bool> Session::forward(const http::request_parser<http::empty_body>& parser, const TargetUrl& url) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  const auto& request = parser.get();
  const RequestInfo info{std::string(request.method_string()), url.absolute()};
  const UpstreamChoice choice = choose(info);
  const Destinations destinations = choice ? Destinations::any : destinations_;
  // Connections opened for a shielded client are kept apart: one that another client opened to
  // this host itself must never serve it.
  const std::string pool_key = route_key(choice, url) + (destinations == Destinations::any ? "" : " other-hosts");
  const std::string what = choice ? "the proxy " + choice->text() : url.authority();
  const BodyFraming framing = request_framing(parser);

  // The upstream's copy of the request: hop-by-hop fields dropped, target in the form the next
  // hop expects, Host naming the origin.
  http::request_header<> out = request.base();
  // The proxy confirms "100-continue" itself, so the client never waits for a confirmation that
  // would have to cross two connections.
  const bool expect_continue = beast::iequals(request[http::field::expect], "100-continue");
  if (expect_continue) out.erase(http::field::expect);
  if (wants_upgrade(request)) {
    strip_hop_by_hop_keeping_upgrade(out);
  } else {
    strip_hop_by_hop(out);
  }
  out.target(choice ? url.absolute() : url.path);
  out.set(http::field::host, url.port == 80 ? url.authority().substr(0, url.authority().rfind(':')) : url.authority());
  out.version(request.version() == 10 ? 10 : 11);
  if (auto own = ask_request_hook(info, out)) {
    co_await answer_own(std::move(*own));
    co_return false;
  }
  const std::string head = header_text(out);

  if (expect_continue && framing.kind != BodyFraming::Kind::none) {
    const auto step = deadline_->watch(client_.socket());
    co_await asio::async_write(client_, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), token);
    if (ec) co_return false;
  }
  if (options_.answer_request) {
    BlockingAnswer blocking;
    try {
      blocking = options_.answer_request(info, out);
    } catch (const std::exception& e) {
      if (options_.log) options_.log("the request answerer failed for " + info.url + ": " + e.what());
    }
    if (blocking) {
      co_await answer_blocking(info, out, framing, blocking);
      co_return false;
    }
  }

  for (int attempt = 0;; ++attempt) {
    auto upstream = pool_.take(pool_key);
    const bool reused = upstream != nullptr;
    if (!upstream) {
      upstream = std::make_unique<UpstreamConnection>(client_.get_executor());
      ec = co_await connect(*upstream, choice ? choice->host : url.host, choice ? choice->port : url.port,
                            options_.connect_timeout, destinations);
      if (ec == own_host_refused()) {
        co_await answer(403, kOwnHostAnswer);
        co_return false;
      }
      if (ec) {
        co_await answer_connect_failure(info, ec, what, choice);
        co_return false;
      }
    }
    // A kept connection the server has closed meanwhile fails at once; such a request is sent
    // again on a fresh connection when nothing of it can have had an effect.
    const bool may_repeat =
        reused && attempt == 0 && framing.kind == BodyFraming::Kind::none && safe_to_repeat(request.method());

    BodyCursor cursor(framing);
    auto sent = co_await relay({client_, client_buffer_}, upstream->stream, cursor, head);
    if (sent.ec && sent.source_failed) {
      report("reading the request body", sent.ec);
      if (sent.ec == http::error::bad_chunk) co_await answer(400, "malformed chunked request body");
      co_return false;
    }
    if (sent.ec && may_repeat) continue;
    if (sent.ec) {
      report("sending a request to " + what, sent.ec);
      co_await answer_failure(info, 502, classify_failure(sent.ec),
                              "cannot send the request to " + what + " (" + sent.ec.message() + ")", choice);
      co_return false;
    }

    std::optional<http::response_parser<http::empty_body>> response;
    do {
      response.emplace();
      response->header_limit(64 * 1024);
      response->body_limit(kNoBodyLimit);
      const auto step = deadline_->watch(upstream->stream.socket());
      co_await http::async_read_header(upstream->stream, upstream->buffer, *response, token);
      ec = step.outcome(ec);
      // Interim answers (100 Continue, 103 Early Hints) are dropped; the final one follows.
    } while (!ec && response->get().result_int() / 100 == 1 && response->get().result_int() != 101);

    if (ec && may_repeat && (ec == http::error::end_of_stream || ec == asio::error::connection_reset)) continue;
    if (ec) {
      report("reading the answer of " + what, ec);
      if (ec == beast::error::timeout) {
        // A proxy that is slow to answer may be waiting for a slow site: the site is named.
        co_await answer_failure(info, 504, ProxyFailure::timed_out,
                                "no answer from " + what + " within " + seconds_text(options_.idle_timeout), {});
      } else if (ec == http::error::end_of_stream || ec == asio::error::connection_reset) {
        co_await answer_failure(info, 502, ProxyFailure::reset, what + " closed the connection without answering",
                                choice);
      } else {
        co_await answer_failure(info, 502, ProxyFailure::other,
                                "malformed answer from " + what + " (" + ec.message() + ")", choice);
      }
      co_return false;
    }
    co_return co_await answer_response(request, info, pool_key, std::move(upstream), *response);
  }
}

asio::awaitable<bool> Session::answer_response(const http::request<http::empty_body>& request, const RequestInfo& info,
                                               const std::string& route_key,
                                               std::unique_ptr<UpstreamConnection> upstream,
                                               http::response_parser<http::empty_body>& parser) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  const int status = parser.get().result_int();
  const bool head_request = request.method() == http::verb::head;
  ResponseHeader header = parser.get().base();

  if (status == 101) {
    if (!wants_upgrade(request)) {
      co_await answer(502, "the upstream switched protocols unasked");
      co_return false;
    }
    strip_hop_by_hop_keeping_upgrade(header);
    co_await switch_protocols(std::move(upstream), header_text(header));
    co_return false;
  }

  const BodyFraming framing = response_framing(parser, head_request);
  strip_hop_by_hop(header);
  ResponseDecision decision;
  if (options_.on_response) {
    try {
      decision = options_.on_response(info, header);
    } catch (const std::exception& e) {
      if (options_.log) options_.log("the response hook failed for " + info.url + ": " + e.what());
    }
  }
  // A body that ends at the upstream's close goes to an HTTP/1.1 client chunked: a cut then shows
  // as a missing last chunk, never as a clean end, and the client's connection can stay open.
  const bool rechunk = framing.kind == BodyFraming::Kind::until_close && request.version() == 11;
  if (rechunk) {
    const auto codings = header[http::field::transfer_encoding];
    header.set(http::field::transfer_encoding,
               codings.empty() ? std::string("chunked") : std::string(codings) + ", chunked");
    header.erase(http::field::content_length);
  }
  const bool keep_client = request.keep_alive() && (framing.kind != BodyFraming::Kind::until_close || rechunk);
  const bool keep_upstream = parser.get().keep_alive() && framing.kind != BodyFraming::Kind::until_close;
  auto mark_connection = [&](ResponseHeader& h) {
    if (!keep_client) {
      h.set(http::field::connection, "close");
    } else if (request.version() == 10) {
      h.set(http::field::connection, "keep-alive");
    }
  };
  auto release_upstream = [&](const BodyCursor& cursor) {
    if (keep_upstream && cursor.done() && upstream->buffer.size() == 0) pool_.put(route_key, std::move(upstream));
  };

  BodyCursor cursor(framing);
  std::string prefix;
  const bool has_body = !head_request && status != 204 && status != 304;
  if (decision.replace && has_body) {
    // Read the whole body, but never more than the hook's cap.
    // The raw bytes are kept for relaying them as they came when the body outgrows the cap;
    // a chunked body's content is gathered beside them as it is read.
    std::string raw;
    std::string content;
    const bool chunked = framing.kind == BodyFraming::Kind::chunked;
    bool over_cap = false;
    // What this response holds counts against the budget all buffered responses share.
    BufferBudget::Hold hold(budget_);
    for (;;) {
      auto held = view(upstream->buffer);
      if (!hold.grow(held.size() * (chunked ? 2 : 1))) {
        over_cap = true;
        break;
      }
      const std::size_t n = cursor.take(held, chunked ? &content : nullptr);
      raw.append(held.data(), n);
      upstream->buffer.consume(n);
      if (cursor.failed()) {
        report("reading the body of " + info.url, http::error::bad_chunk);
        co_return false;
      }
      if (cursor.content_size() > decision.buffer_cap) {
        over_cap = true;
        break;
      }
      if (cursor.done()) break;
      const BodyRead read = co_await read_body_part({upstream->stream, upstream->buffer}, cursor);
      if (read.ended) break;
      if (read.ec) {
        // The client gets no answer at all, so it sees a failed load rather than half a page.
        report("the body of " + info.url + " broke off", read.ec);
        co_return false;
      }
    }
    if (!over_cap) {
      std::string body = chunked ? std::move(content) : std::move(raw);
      auto run_replace = [&]() -> std::optional<ReplacedResponse> {
        try {
          return decision.replace(std::move(header), std::move(body));
        } catch (const std::exception& e) {
          if (options_.log) options_.log("the response hook failed for " + info.url + ": " + e.what());
        }
        return std::nullopt;
      };
      // The hook may take long over a large page; it runs on a hook thread, so the other clients
      // of this io thread go on being served meanwhile. A small page is done sooner than the
      // hand-over to that thread and back would take.
      std::optional<ReplacedResponse> replaced;
      if (!decision.blocks && body.size() <= options_.inline_replace_limit) {
        replaced = run_replace();
      } else {
        replaced = co_await asio::co_spawn(
            hook_executor_, [&]() -> asio::awaitable<std::optional<ReplacedResponse>> { co_return run_replace(); },
            asio::use_awaitable);
      }
      if (!replaced) {
        co_await answer(502, "the response could not be converted");
        co_return false;
      }
      replaced->header.erase(http::field::transfer_encoding);
      replaced->header.set(http::field::content_length, std::to_string(replaced->body.size()));
      mark_connection(replaced->header);
      const std::string text = header_text(replaced->header);
      {
        const auto step = deadline_->watch(client_.socket());
        co_await asio::async_write(
            client_, std::array<asio::const_buffer, 2>{asio::buffer(text), asio::buffer(replaced->body)}, token);
        ec = step.outcome(ec);
      }
      if (ec) {
        report("writing to the client", ec);
        co_return false;
      }
      release_upstream(cursor);
      co_return keep_client;
    }
    mark_connection(header);
    prefix = header_text(header) + (rechunk ? chunk_of(raw) : raw);
  } else {
    mark_connection(header);
    prefix = header_text(header);
  }

  auto result = co_await relay({upstream->stream, upstream->buffer}, client_, cursor, std::move(prefix), rechunk);
  if (result.ec) {
    report(result.source_failed ? "the body of " + info.url + " broke off" : "writing to the client", result.ec);
    // The client must not take what it got for the whole body, which a clean close would tell it
    // when the body ends at the close.
    reset_client();
    co_return false;
  }
  release_upstream(cursor);
  co_return keep_client;
}

asio::awaitable<Session::RelayResult> Session::relay(Source from, beast::tcp_stream& to, BodyCursor& cursor,
                                                     std::string prefix, bool chunk_output) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  for (;;) {
    // What the buffer already holds of the body goes out together with anything still waiting.
    auto held = view(from.buffer);
    const std::size_t n = cursor.take(held);
    if (cursor.failed()) co_return RelayResult{http::error::bad_chunk, true};
    if (n > 0 || !prefix.empty()) {
      const std::string chunk_size = chunk_output && n > 0 ? chunk_size_line(n) : std::string();
      const std::string_view chunk_end = chunk_output && n > 0 ? "\r\n" : "";
      {
        const auto step = deadline_->watch(to.socket());
        co_await asio::async_write(
            to,
            std::array<asio::const_buffer, 4>{asio::buffer(prefix), asio::buffer(chunk_size),
                                              asio::buffer(held.data(), n), asio::buffer(chunk_end)},
            token);
        ec = step.outcome(ec);
      }
      if (ec) co_return RelayResult{ec, false};
      from.buffer.consume(n);
      prefix.clear();
    }
    if (cursor.done()) co_return RelayResult{};

    if (cursor.remaining_length() >= kSpliceThreshold) {
      auto& source = from.stream.socket();
      auto& sink = to.socket();
      auto watch = IdleWatch::start(client_.get_executor(), options_.idle_timeout, [&source, &sink] {
        error_code ignored;
        source.cancel(ignored);
        sink.cancel(ignored);
      });
      auto spliced = co_await splice_copy(source, sink, cursor.remaining_length(), *watch);
      watch->stop();
      if (spliced.ec) co_return RelayResult{spliced.ec, spliced.source_failed};
      cursor.advance(cursor.remaining_length());
      co_return RelayResult{};
    }

    const BodyRead read = co_await read_body_part(from, cursor);
    if (read.ended) {
      if (chunk_output) {
        const auto step = deadline_->watch(to.socket());
        co_await asio::async_write(to, asio::buffer(std::string_view("0\r\n\r\n")), token);
        ec = step.outcome(ec);
        if (ec) co_return RelayResult{ec, false};
      }
      co_return RelayResult{};
    }
    if (read.ec) co_return RelayResult{read.ec, true};
  }
}

void Session::reset_client() {
  error_code ignored;
  client_.socket().set_option(asio::socket_base::linger(true, 0), ignored);
  client_.socket().close(ignored);
}

asio::awaitable<Session::BodyRead> Session::read_body_part(Source from, const BodyCursor& cursor) {
  error_code ec;
  std::size_t got = 0;
  {
    const auto step = deadline_->watch(from.stream.socket());
    got = co_await from.stream.async_read_some(from.buffer.prepare(kRelayChunk),
                                               asio::redirect_error(asio::use_awaitable, ec));
    ec = step.outcome(ec);
  }
  from.buffer.commit(got);
  if (ec == asio::error::eof && cursor.ends_at_close()) co_return BodyRead{{}, true};
  if (ec == asio::error::eof) ec = http::error::partial_message;  // an end before the body's end is a failure
  co_return BodyRead{ec, false};
}

asio::awaitable<void> Session::switch_protocols(std::unique_ptr<UpstreamConnection> upstream, std::string head) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  // Bytes that arrived behind either side's last header belong to the new protocol.
  client_.expires_after(options_.idle_timeout);
  co_await asio::async_write(client_, std::array<asio::const_buffer, 2>{asio::buffer(head), upstream->buffer.data()},
                             token);
  if (!ec && client_buffer_.size() > 0) {
    upstream->stream.expires_after(options_.idle_timeout);
    co_await asio::async_write(upstream->stream, client_buffer_.data(), token);
  }
  if (ec) {
    report("switching protocols", ec);
    co_return;
  }
  upstream->buffer.consume(upstream->buffer.size());
  client_buffer_.consume(client_buffer_.size());
  client_.expires_never();
  upstream->stream.expires_never();
  auto& upstream_socket = upstream->stream.socket();
  std::shared_ptr<UpstreamConnection> kept(std::move(upstream));
  co_await run_tunnel(client_.socket(), upstream_socket, options_.idle_timeout,
                      std::make_shared<std::pair<std::shared_ptr<Session>, std::shared_ptr<UpstreamConnection>>>(
                          shared_from_this(), kept));
}

asio::awaitable<void> Session::tunnel(const std::string& authority) {
  error_code ec;
  auto target = parse_authority(authority);
  if (!target) {
    co_await answer(400, "CONNECT needs a host:port target");
    co_return;
  }
  if (!options_.access.admits_connect_port(target->port)) {
    co_await answer(403, "this proxy opens tunnels only to port " + connect_ports_text(options_.access));
    co_return;
  }
  const RequestInfo info{"CONNECT", target->authority()};
  const UpstreamChoice choice = choose(info);
  const std::string what = choice ? "the proxy " + choice->text() : target->authority();
  auto upstream = std::make_unique<UpstreamConnection>(client_.get_executor());
  ec = co_await connect(*upstream, choice ? choice->host : target->host, choice ? choice->port : target->port,
                        options_.connect_timeout, choice ? Destinations::any : destinations_);
  if (ec == own_host_refused()) {
    co_await answer(403, kOwnHostAnswer);
    co_return;
  }
  if (ec) {
    co_await answer_connect_failure(info, ec, what, choice);
    co_return;
  }
  if (choice) {
    const int status = co_await request_tunnel(*upstream, target->authority(), options_.idle_timeout, ec);
    if (ec) {
      report("asking " + what + " for a tunnel", ec);
      co_await answer(ec == beast::error::timeout ? 504 : 502, what + " did not open a tunnel (" + ec.message() + ")");
      co_return;
    }
    if (status / 100 != 2) {
      co_await answer(
          502, what + " refused a tunnel to " + target->authority() + " (status " + std::to_string(status) + ")");
      co_return;
    }
  }
  co_await switch_protocols(std::move(upstream), "HTTP/1.1 200 Connection established\r\n\r\n");
}

asio::awaitable<void> Session::answer(int status, const std::string& reason) {
  co_await send_and_close(error_answer(status, reason), {});
}

asio::awaitable<void> Session::send_and_close(const std::string& head, const std::string& body) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  client_.expires_after(kLinger);
  co_await asio::async_write(client_, std::array<asio::const_buffer, 2>{asio::buffer(head), asio::buffer(body)}, token);
  if (ec) co_return;
  // Closing with unread input would reset the connection and could destroy the answer before
  // the client reads it, so the rest of the request is drained for a moment first.
  client_.socket().shutdown(tcp::socket::shutdown_send, ec);
  std::size_t drained = 0;
  while (!ec && drained < kLingerBytes) {
    client_buffer_.consume(client_buffer_.size());
    drained += co_await client_.async_read_some(client_buffer_.prepare(kRelayChunk), token);
  }
}

asio::awaitable<void> Session::answer_blocking(const RequestInfo& info, const http::request_header<>& out,
                                               const BodyFraming& framing, const BlockingAnswer& blocking) {
  BodyCursor cursor(framing);
  std::string raw;
  std::string content;
  const bool chunked = framing.kind == BodyFraming::Kind::chunked;
  while (!cursor.done() && framing.kind != BodyFraming::Kind::none) {
    auto held = view(client_buffer_);
    const std::size_t n = cursor.take(held, chunked ? &content : nullptr);
    raw.append(held.data(), n);
    client_buffer_.consume(n);
    if (cursor.failed()) {
      co_await answer(400, "malformed chunked request body");
      co_return;
    }
    if (cursor.content_size() > options_.answered_body_cap) {
      co_await answer(413, "the request body is larger than " + std::to_string(options_.answered_body_cap) + " bytes");
      co_return;
    }
    if (cursor.done()) break;
    const BodyRead read = co_await read_body_part({client_, client_buffer_}, cursor);
    if (read.ended) break;
    if (read.ec) {
      report("reading the request body", read.ec);
      co_return;
    }
  }
  std::string body = chunked ? std::move(content) : std::move(raw);
  auto run = [&]() -> std::optional<ReplacedResponse> {
    try {
      return blocking(out, std::move(body));
    } catch (const std::exception& e) {
      if (options_.log) options_.log("the request answer failed for " + info.url + ": " + e.what());
    }
    return std::nullopt;
  };
  auto answered = co_await asio::co_spawn(
      hook_executor_, [&]() -> asio::awaitable<std::optional<ReplacedResponse>> { co_return run(); },
      asio::use_awaitable);
  if (!answered) {
    co_await answer(502, "no answer could be made for " + info.url);
    co_return;
  }
  co_await answer_own(std::move(*answered));
}

std::optional<ReplacedResponse> Session::ask_request_hook(const RequestInfo& info, http::request_header<>& out) {
  if (!options_.on_request) return std::nullopt;
  try {
    return options_.on_request(info, out);
  } catch (const std::exception& e) {
    if (options_.log) options_.log("the request hook failed for " + info.url + ": " + e.what());
    return std::nullopt;
  }
}

asio::awaitable<void> Session::answer_failure(const RequestInfo& info, int status, ProxyFailure failure,
                                              const std::string& reason, const UpstreamChoice& failed_proxy) {
  std::string page;
  if (options_.failure_page) {
    try {
      page = options_.failure_page(info, failure, reason, failed_proxy);
    } catch (const std::exception& e) {
      if (options_.log) options_.log("the failure page of " + info.url + " failed: " + e.what());
    }
  }
  if (page.empty()) co_return co_await answer(status, reason);
  ReplacedResponse own;
  own.header.result(static_cast<http::status>(status));
  own.header.set(http::field::content_type, "text/html; charset=utf-8");
  own.header.set(http::field::cache_control, "no-store");
  own.body = std::move(page);
  co_await answer_own(std::move(own));
}

asio::awaitable<void> Session::answer_own(ReplacedResponse own) {
  own.header.version(11);
  own.header.erase(http::field::transfer_encoding);
  own.header.set(http::field::content_length, std::to_string(own.body.size()));
  own.header.set(http::field::connection, "close");
  co_await send_and_close(header_text(own.header), own.body);
}

asio::awaitable<void> Session::answer_connect_failure(const RequestInfo& info, const error_code& ec,
                                                      const std::string& what, const UpstreamChoice& choice) {
  // Whatever error the failed socket call left, a process without a free descriptor cannot
  // connect anywhere: that is the proxy's own overload, not the upstream's fault.
  if (out_of_descriptors()) {
    shortage_.note();
    co_await answer(503, "the proxy has run out of connections; try again shortly");
    co_return;
  }
  report("connecting to " + what, ec);
  co_await answer_failure(info, ec == beast::error::timeout ? 504 : 502, classify_failure(ec),
                          describe_connect_failure(ec, what), choice);
}

void Session::report(const std::string& what, const error_code& ec) {
  if (options_.log && !quiet(ec)) options_.log(what + ": " + ec.message());
}

}  // namespace lanyou::proxy
