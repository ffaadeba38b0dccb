// The loopback origin server: one thread accepts, one thread per connection reads requests with
// Beast and writes replies by hand, so a reply can be chunked, streamed, cut short or held back.
// Start reading at OriginServer::serve; stopping is done by shutting sockets down from outside.
#include "tests/support/origin_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <strings.h>

namespace lanyou::test_support {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// The 61 characters do not divide a 64 KiB slice evenly, so each full slice starts at another
// letter than the one before: offset 65536 falls on index 65536 % 61 = 22, the W.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz012345678";
constexpr std::size_t kSlice = 64 * 1024;

// A long run of the pattern, so that any slice of up to kSlice bytes is a view into it.
const std::string& pattern_block() {
  static const std::string block = [] {
    std::string s;
    s.reserve(kSlice + 2 * kAlphabet.size());
    while (s.size() < kSlice + kAlphabet.size()) s.append(kAlphabet);
    return s;
  }();
  return block;
}

// The size must not exceed kSlice: the start is at most 60, and 60 + 65536 stays within the
// block's 65636 bytes, while substr would quietly return less for a larger request.
std::string_view pattern_view(std::uint64_t offset, std::size_t size) {
  return std::string_view(pattern_block()).substr(offset % kAlphabet.size(), size);
}

std::string reason_of(int status) {
  auto reason = http::obsolete_reason(static_cast<http::status>(status));
  return reason.empty() ? std::string("Status") : std::string(reason);
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return h.first.size() == name.size() && strncasecmp(h.first.data(), name.data(), name.size()) == 0;
  });
}

bool write_all(tcp::socket& socket, std::string_view bytes) {
  boost::system::error_code ec;
  asio::write(socket, asio::buffer(bytes.data(), bytes.size()), ec);
  return !ec;
}

// Sends back what arrives, starting with bytes already read past the last request.
void echo(tcp::socket& socket, boost::beast::flat_buffer& buffer) {
  if (buffer.size() > 0) {
    auto data = buffer.data();
    if (!write_all(socket, std::string_view(static_cast<const char*>(data.data()), data.size()))) return;
  }
  char bytes[16 * 1024];
  boost::system::error_code ec;
  for (;;) {
    std::size_t n = socket.read_some(asio::buffer(bytes), ec);
    if (ec || !write_all(socket, std::string_view(bytes, n))) return;
  }
}

bool body_allowed(int status, const std::string& method) {
  return method != "HEAD" && status >= 200 && status != 204 && status != 304;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return {};
}

std::string pattern_bytes(std::uint64_t offset, std::size_t size) {
  std::string out;
  out.reserve(size);
  // Each piece continues where the last one ended: 70000 bytes come as 65536, then 4464 taken from
  // offset + 65536.
  while (out.size() < size) {
    out.append(pattern_view(offset + out.size(), std::min(kSlice, size - out.size())));
  }
  return out;
}

// Its thread holds a reference to it, so it must stay in place and outlive that thread: it goes
// away only after a join, and its socket then closes the accepted descriptor.
struct OriginServer::Connection {
  Connection(asio::io_context& io, int fd) : socket(io, tcp::v4(), fd) {}
  tcp::socket socket;
  std::thread thread;
  std::atomic<bool> done{false};
};

OriginServer::OriginServer(Handler handler) : handler_(std::move(handler)) {
  if (!handler_) handler_ = [](const Request&) { return Response{.body = "ok"}; };
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 128) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // A constructor that throws never reaches the destructor, so the descriptor has to be closed
    // here.
    if (listen_fd_ >= 0) ::close(listen_fd_);
    throw std::runtime_error(std::string("origin server cannot listen: ") + std::strerror(errno));
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

OriginServer::~OriginServer() {
  {
    // accept_loop adds connections under this same lock, so each one is either in the list by now
    // and shut down below, or refused there because the flag is set.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutting a socket down wakes the thread blocked on it; the descriptors close after the joins.
    ::shutdown(listen_fd_, SHUT_RDWR);
    for (auto& connection : connections_) ::shutdown(connection->socket.native_handle(), SHUT_RDWR);
  }
  stop_cv_.notify_all();
  // The acceptor goes first, since its thread is the one that changes the list. The joins run
  // without the mutex, which ending connections still need to record their reply; a handler still
  // running holds the destructor up here.
  acceptor_.join();
  for (auto& connection : connections_) connection->thread.join();
  ::close(listen_fd_);
}

std::string OriginServer::url(std::string_view path) const { return "http://" + authority() + std::string(path); }

std::string OriginServer::authority() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<Request> OriginServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<Reply> OriginServer::replies() const {
  std::lock_guard lock(mutex_);
  return replies_;
}

std::size_t OriginServer::connections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void OriginServer::accept_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // The destructor shuts the listener down while holding the lock, so an accept woken by that
    // waits here and then finds stopping_ set.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) continue;
    // A reply goes out in several writes (header, then body pieces); without this the kernel
    // holds each small write back until the client acknowledges the one before, which costs
    // a kept-alive client 40 ms per reply.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    reap_finished();
    auto& connection = *connections_.emplace_back(std::make_unique<Connection>(io_, fd));
    std::size_t index = accepted_++;
    connection.thread = std::thread([this, &connection, index] {
      serve(connection, index);
      boost::system::error_code ignored;
      connection.socket.shutdown(tcp::socket::shutdown_both, ignored);
      // Set last, after the thread's final use of the mutex, so that reap_finished can join it
      // while accept_loop holds that mutex without a deadlock.
      connection.done = true;
    });
  }
}

// Joins the threads of connections that have ended, so a long run does not pile them up.
void OriginServer::reap_finished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

bool OriginServer::wait_silence(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // Waiting releases the mutex, so other connections go on. True means the full duration passed,
  // false that the server is stopping; the predicate also catches a stop set before the wait
  // began.
  return !stop_cv_.wait_for(lock, duration, [this] { return stopping_; });
}

void OriginServer::serve(Connection& connection, std::size_t index) {
  auto& socket = connection.socket;
  // Lives outside the loop because a read may take in bytes of the next request, which the next
  // pass must find.
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    // Beast's default cap on request bodies would make large uploads fail.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::system::error_code ec;
    // The header is read alone first: a client that sent Expect: 100-continue may hold its body
    // back until the interim reply, and one full read would keep waiting for it.
    http::read_header(socket, buffer, parser, ec);
    if (ec) return;
    if (parser.get()[http::field::expect] == "100-continue" && !write_all(socket, "HTTP/1.1 100 Continue\r\n\r\n")) {
      return;
    }
    http::read(socket, buffer, parser, ec);
    if (ec) return;
    const auto& message = parser.get();

    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
    request.body = message.body();
    request.connection = index;
    {
      // Recorded before the handler runs, so a request shows up even while its reply is held back.
      // The lock ends with this block, so a handler may itself cause a call to requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }

    // Handlers run on the connection threads with no lock held, so several can run at once and
    // must guard what they share.
    Response response = handler_(request);
    // Whatever way this reply ends, it is recorded with what went out of it.
    Reply reply{.target = request.target};
    struct RecordReply {
      OriginServer& server;
      const Reply& reply;
      // Runs on each return and continue below, and reads the reply through a reference to get its
      // final values. As this follows the writes, a client may have the whole answer before
      // replies() lists it.
      ~RecordReply() {
        std::lock_guard lock(server.mutex_);
        server.replies_.push_back(reply);
      }
    } record{*this, reply};
    if (response.silence.count() > 0 && !wait_silence(response.silence)) return;
    if (response.raw) {
      if (!write_all(socket, *response.raw)) return;
      reply.whole = true;
      if (response.close) return;
      continue;
    }

    const bool keep_alive = message.keep_alive() && !response.close && !response.break_after;
    const bool with_body = body_allowed(response.status, request.method);
    const std::uint64_t length = response.streamed_size.value_or(response.body.size());
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason_of(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // A HEAD reply still announces the length its body would have, while 1xx, 204 and 304 announce
    // none. A Content-Length set by the handler is left as it stands, even if it differs from the
    // body.
    if (response.status >= 200 && response.status != 204 && response.status != 304) {
      if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
      } else if (!has_header(response.headers, "Content-Length")) {
        head += "Content-Length: " + std::to_string(length) + "\r\n";
      }
    }
    if (!keep_alive) head += "Connection: close\r\n";
    head += "\r\n";
    // A small plain reply goes out in one write, as a real server's would.
    const bool one_write = with_body && !response.chunked && !response.streamed_size && !response.break_after &&
                           response.body.size() <= kSlice;
    if (one_write) head += response.body;
    if (!write_all(socket, head)) return;
    if (one_write) reply.body_bytes = response.body.size();

    if (with_body && !one_write) {
      // With a 1000-byte body and break_after 100, the header announces 1000 and only 100 go out.
      const std::uint64_t send = std::min(length, response.break_after.value_or(length));
      // At least 1, since a chunk size of 0 would never advance the offset.
      const std::size_t slice = response.chunked ? std::max<std::size_t>(1, response.chunk_size) : kSlice;
      for (std::uint64_t offset = 0; offset < send;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(slice, send - offset));
        std::string owned;
        std::string_view piece;
        if (response.streamed_size) {
          // Up to 64 KiB is a view into the shared block, without a copy; a larger chunk_size
          // needs its own string, which must live until the write below.
          owned = n <= kSlice ? std::string() : pattern_bytes(offset, n);
          piece = n <= kSlice ? pattern_view(offset, n) : std::string_view(owned);
        } else {
          piece = std::string_view(response.body).substr(offset, n);
        }
        if (response.chunked) {
          char size_line[32];
          // Chunk sizes are written in hexadecimal: 4096 goes out as 1000.
          std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
          if (!write_all(socket, size_line) || !write_all(socket, piece) || !write_all(socket, "\r\n")) return;
        } else if (!write_all(socket, piece)) {
          return;
        }
        offset += n;
        // Counts the body bytes of fully written pieces, without the chunk framing; a piece that
        // fails midway is left out.
        reply.body_bytes = offset;
        if (response.pace.count() > 0 && offset < send && !wait_silence(response.pace)) return;
      }
      // Leaves before the closing zero chunk and before whole is set, so a chunked reply stays
      // unterminated.
      if (response.break_after) return;
      if (response.chunked && !write_all(socket, "0\r\n\r\n")) return;
    }
    reply.whole = true;
    if (response.echo_after) {
      // The connection no longer carries HTTP after this, so it does not return to the request
      // loop; the reply is recorded once the echo ends.
      echo(socket, buffer);
      return;
    }
    if (!keep_alive) return;
  }
}

}  // namespace lanyou::test_support
