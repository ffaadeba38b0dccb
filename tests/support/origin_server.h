// A small loopback HTTP/1.1 origin server that the tests of every folder start in-process.
// Start reading at OriginServer: give it a handler, point a client at url(), then look at requests().
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lanyou::test_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it, body decoded of any chunking.
struct Request {
  std::string method;
  std::string target;
  HeaderList headers;
  std::string body;
  // Which accepted connection carried it (0, 1, ... in accept order): shows keep-alive reuse.
  std::size_t connection = 0;

  // The first value of a header, compared without letter case; empty when absent.
  std::string header(std::string_view name) const;
};

// What the handler answers. By default a plain reply with Content-Length and the body.
struct Response {
  int status = 200;
  HeaderList headers;
  std::string body;

  // Send the body with Transfer-Encoding: chunked, in chunks of this many bytes.
  bool chunked = false;
  std::size_t chunk_size = 4096;
  // When set, the body is this many bytes of pattern_bytes, generated while sending, never held.
  std::optional<std::uint64_t> streamed_size;
  // When set, announce the whole body but send only this many bytes of it, then close.
  std::optional<std::uint64_t> break_after;
  // Say nothing for this long before answering (the server's stop ends the wait early).
  std::chrono::milliseconds silence{0};
  // Pause this long after each piece of the body (64 KiB, or a chunk), for a link slower than
  // loopback; the server's stop ends the wait early.
  std::chrono::milliseconds pace{0};
  // When set, these exact bytes go out instead of a formatted reply (for malformed answers).
  std::optional<std::string> raw;
  // Close the connection after this reply.
  bool close = false;
  // After the reply, send back every byte that arrives until the peer closes (an upgraded
  // connection such as a WebSocket, reduced to an echo).
  bool echo_after = false;
};

// How one reply went out: the body bytes written to the socket, and whether all of the reply
// went (false when the peer went away first, or the reply was meant to break off).
struct Reply {
  std::string target;
  std::uint64_t body_bytes = 0;
  bool whole = false;
};

// The bytes [offset, offset + size) of the endless pattern that streamed bodies carry.
std::string pattern_bytes(std::uint64_t offset, std::size_t size);

class OriginServer {
 public:
  using Handler = std::function<Response(const Request&)>;

  // Starts listening on 127.0.0.1 at a system-chosen port. The default handler answers 200 "ok".
  explicit OriginServer(Handler handler = {});
  ~OriginServer();
  OriginServer(const OriginServer&) = delete;
  OriginServer& operator=(const OriginServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(std::string_view path = "/") const;
  // "127.0.0.1:<port>".
  std::string authority() const;

  // Every request received so far, in order of arrival.
  std::vector<Request> requests() const;
  // Every reply that has ended so far, sent whole or cut short, in the order they ended.
  std::vector<Reply> replies() const;
  std::size_t connections() const;

 private:
  struct Connection;
  void accept_loop();
  void serve(Connection& connection, std::size_t index);
  bool wait_silence(std::chrono::milliseconds duration);
  void reap_finished();

  Handler handler_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::vector<Request> requests_;
  std::vector<Reply> replies_;
  std::size_t accepted_ = 0;
  // Only sync operations run on the sockets, so this context is never run; it outlives them.
  boost::asio::io_context io_;
  std::list<std::unique_ptr<Connection>> connections_;
  std::thread acceptor_;
};

}  // namespace lanyou::test_support
