// One client connection of the proxy: reads its requests one after another and forwards each,
// or opens a tunnel. Start with Session::run, then forward and tunnel.
#pragma once

// Asio 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <memory>
#include <string>

#include "proxy/proxy_body.h"
#include "proxy/proxy_buffer_budget.h"
#include "proxy/proxy_deadline.h"
#include "proxy/proxy_descriptors.h"
#include "proxy/proxy_http.h"
#include "proxy/proxy_options.h"
#include "proxy/proxy_upstream.h"

namespace lanyou::proxy {

class Session : public std::enable_shared_from_this<Session> {
 public:
  // `sessions` counts live sessions; this one counts itself out when destroyed. The response
  // hook's `replace` runs on `hook_executor`.
  Session(boost::asio::ip::tcp::socket socket, const ProxyOptions& options, UpstreamPool& pool,
          std::atomic<std::size_t>& sessions, DescriptorShortage& shortage, boost::asio::any_io_executor hook_executor,
          BufferBudget& budget);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  boost::asio::awaitable<void> run();
  // Tells the client that the proxy is busy and closes.
  boost::asio::awaitable<void> refuse_busy();

 private:
  // Where bytes of a body come from: a stream and what was already read from it.
  struct Source {
    boost::beast::tcp_stream& stream;
    boost::beast::flat_buffer& buffer;
  };
  // Which end failed when a relay stopped.
  struct RelayResult {
    error_code ec;
    bool source_failed = false;
  };

  boost::asio::awaitable<bool> forward(const boost::beast::http::request_parser<boost::beast::http::empty_body>& parser,
                                       const TargetUrl& url);
  boost::asio::awaitable<void> tunnel(const std::string& authority);
  boost::asio::awaitable<bool> answer_response(
      const boost::beast::http::request<boost::beast::http::empty_body>& request, const RequestInfo& info,
      const std::string& route_key, std::unique_ptr<UpstreamConnection> upstream,
      boost::beast::http::response_parser<boost::beast::http::empty_body>& parser);
  boost::asio::awaitable<void> switch_protocols(std::unique_ptr<UpstreamConnection> upstream, std::string head);

  // Reads the next part of a body from `from` into its buffer. The result is no error with
  // `ended` set when the source closed where the body's framing lets it end there; a close
  // anywhere else is a body that broke off.
  struct BodyRead {
    error_code ec;
    bool ended = false;
  };
  boost::asio::awaitable<BodyRead> read_body_part(Source from, const BodyCursor& cursor);
  // Sends `prefix`, then the body that `cursor` follows from `from` to `to`, unchanged, or with
  // `chunk_output` in chunks of its own and a last chunk when the body ends well.
  boost::asio::awaitable<RelayResult> relay(Source from, boost::beast::tcp_stream& to, BodyCursor& cursor,
                                            std::string prefix, bool chunk_output = false);
  // Closes the client connection with a reset, so the client sees a failure, not an end.
  void reset_client();
  boost::asio::awaitable<void> answer(int status, const std::string& reason);
  // The proxy's own answer to a request it could not forward: the failure page when the
  // options make one, else the one-line text.
  boost::asio::awaitable<void> answer_failure(const RequestInfo& info, int status, ProxyFailure failure,
                                              const std::string& reason, const UpstreamChoice& failed_proxy);
  // Sends a whole response of the proxy's own and closes the connection.
  boost::asio::awaitable<void> answer_own(ReplacedResponse own);
  // Writes a last answer, then closes the connection once the client has had a moment to read
  // it (the rest of its request is drained meanwhile).
  boost::asio::awaitable<void> send_and_close(const std::string& head, const std::string& body);
  // Reads the whole request body that `framing` describes and sends what `blocking` makes of it,
  // run on a hook thread; then closes the connection.
  boost::asio::awaitable<void> answer_blocking(const RequestInfo& info, const boost::beast::http::request_header<>& out,
                                               const BodyFraming& framing, const BlockingAnswer& blocking);
  std::optional<ReplacedResponse> ask_request_hook(const RequestInfo& info, boost::beast::http::request_header<>& out);
  // Answers a failed connect: 503 when the process is out of descriptors, 504 when it timed out,
  // else 502.
  boost::asio::awaitable<void> answer_connect_failure(const RequestInfo& info, const boost::system::error_code& ec,
                                                      const std::string& what, const UpstreamChoice& choice);
  UpstreamChoice choose(const RequestInfo& info);
  void report(const std::string& what, const error_code& ec);

  boost::beast::tcp_stream client_;
  // Where this client's requests may go: with the shield up, a client from other than loopback
  // reaches no address of this host.
  Destinations destinations_ = Destinations::any;
  boost::beast::flat_buffer client_buffer_;
  const ProxyOptions& options_;
  UpstreamPool& pool_;
  std::atomic<std::size_t>& sessions_;
  DescriptorShortage& shortage_;
  boost::asio::any_io_executor hook_executor_;
  BufferBudget& budget_;
  // The idle time-out of every step of a request on the copying path: a stalled read or write is
  // cut one idle period after it began.
  std::shared_ptr<SessionDeadline> deadline_;
};

}  // namespace lanyou::proxy
