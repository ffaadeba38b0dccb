// Kernel-side copying with splice(2): socket -> pipe -> socket, waiting on readiness through Asio.
// Start reading at SpliceCopy.
#include "platform/proxy_splice.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cerrno>

namespace lanyou::platform {
namespace {

constexpr int kPipeSize = 1 << 20;

// A pipe that closes itself.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  std::size_t capacity = 0;

  Pipe() {
    int fds[2];
    // On failure both ends stay -1, which ok() reports and the destructor skips.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    read_end = fds[0];
    write_end = fds[1];
    // A bigger pipe means fewer system calls per megabyte; the system may refuse, which is fine.
    ::fcntl(write_end, F_SETPIPE_SZ, kPipeSize);
    // The kernel may round the request up or refuse it, so the real capacity is read back;
    // SpliceCopy limits its fills by it.
    int size = ::fcntl(write_end, F_GETPIPE_SZ);
    capacity = size > 0 ? static_cast<std::size_t>(size) : 65536;
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read_end >= 0; }
};

error_code last_error() { return error_code(errno, boost::system::system_category()); }

}  // namespace

std::shared_ptr<IdleWatch> IdleWatch::Start(const asio::any_io_executor& executor, std::chrono::milliseconds period,
                                            std::function<void()> on_idle) {
  auto watch = std::make_shared<IdleWatch>(executor, period, std::move(on_idle));
  // Armed here and not in the constructor, because arm() calls shared_from_this(), which needs a
  // shared_ptr that already owns the object.
  watch->arm();
  return watch;
}

IdleWatch::IdleWatch(const asio::any_io_executor& executor, std::chrono::milliseconds period,
                     std::function<void()> on_idle)
    : timer_(executor), period_(period), on_idle_(std::move(on_idle)) {}

void IdleWatch::stop() {
  // cancel() cannot recall an expiry whose handler is already queued; the flag makes that handler
  // return without acting.
  stopped_ = true;
  timer_.cancel();
}

void IdleWatch::arm() {
  timer_.expires_after(period_);
  timer_.async_wait([self = shared_from_this()](const error_code& ec) {
    if (ec || self->stopped_) return;
    // Progress is compared only once per period, so the idle time before firing lies between one
    // and two periods. With a 30 s period and the last progress at second 1, the check at 30 sees
    // a change and arms again, and the one at 60 fires.
    if (self->progress_ == self->seen_) {
      self->fired_ = true;
      self->on_idle_();
      return;
    }
    self->seen_ = self->progress_;
    self->arm();
  });
}

asio::awaitable<SpliceResult> SpliceCopy(tcp::socket& from, tcp::socket& to, std::uint64_t limit, IdleWatch& watch) {
  Pipe pipe;
  if (!pipe.ok()) co_return SpliceResult{last_error()};
  error_code ec;
  // SPLICE_F_NONBLOCK covers only the pipe side; without non-blocking sockets a splice could block
  // the thread that runs the other coroutines.
  from.native_non_blocking(true, ec);
  if (!ec) to.native_non_blocking(true, ec);
  if (ec) co_return SpliceResult{ec};

  auto token = asio::redirect_error(asio::use_awaitable, ec);
  // An idle callback that cancels the sockets makes a pending wait end as aborted; fired() turns
  // that into a time-out, so the caller learns the real cause.
  auto waited = [&](const error_code& wait_error, bool source) {
    return SpliceResult{watch.fired() ? error_code(asio::error::timed_out) : wait_error, source};
  };
  std::uint64_t left = limit;
  std::size_t in_pipe = 0;
  bool source_ended = false;
  // Bytes already in the pipe have left the source, so the loop goes on after the limit or the end
  // of stream until they are delivered.
  while ((left > 0 && !source_ended) || in_pipe > 0) {
    bool source_dry = false;
    if (left > 0 && !source_ended && in_pipe < pipe.capacity) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, pipe.capacity - in_pipe));
      ssize_t n = ::splice(from.native_handle(), nullptr, pipe.write_end, nullptr, want,
                           SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (n > 0) {
        in_pipe += static_cast<std::size_t>(n);
        if (limit != kUntilEnd) left -= static_cast<std::uint64_t>(n);
        watch.touch();
      } else if (n == 0) {
        source_ended = true;
        // With a fixed limit, an end of stream here means that bytes are still owed: a limit of
        // 100 with 60 read leaves 40, so the copy fails instead of passing for complete.
        if (limit != kUntilEnd) co_return SpliceResult{boost::beast::http::error::partial_message, true};
      } else if (errno == EAGAIN) {
        source_dry = true;
      } else if (errno != EINTR) {
        co_return SpliceResult{last_error(), true};
      }
    }
    if (in_pipe > 0) {
      ssize_t n = ::splice(pipe.read_end, nullptr, to.native_handle(), nullptr, in_pipe,
                           SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (n > 0) {
        in_pipe -= static_cast<std::size_t>(n);
        watch.touch();
      } else if (n < 0 && errno == EAGAIN) {
        co_await to.async_wait(tcp::socket::wait_write, token);
        if (ec) co_return waited(ec, false);
      } else if (n < 0 && errno != EINTR) {
        co_return SpliceResult{last_error(), false};
      }
    } else if (source_dry) {
      // Reached only with an empty pipe. EAGAIN on the filling side can also mean that the pipe
      // has no free slot, and waiting for the source then could stall while bytes are ready to go
      // out.
      co_await from.async_wait(tcp::socket::wait_read, token);
      if (ec) co_return waited(ec, true);
    }
  }
  co_return SpliceResult{};
}

namespace {

// One direction of a tunnel; on its end of stream it half-closes the destination.
asio::awaitable<error_code> tunnel_direction(tcp::socket& from, tcp::socket& to, IdleWatch& watch) {
  error_code ec = (co_await SpliceCopy(from, to, kUntilEnd, watch)).ec;
  error_code ignored;
  // Passes the end of stream on while the opposite direction keeps flowing. After an error this is
  // skipped, since RunTunnel then shuts down both sockets.
  if (!ec) to.shutdown(tcp::socket::shutdown_send, ignored);
  co_return ec;
}

}  // namespace

asio::awaitable<void> RunTunnel(tcp::socket& a, tcp::socket& b, std::chrono::milliseconds idle,
                                std::shared_ptr<void> owner) {
  auto executor = co_await asio::this_coro::executor;
  auto close_both = [&a, &b] {
    error_code ignored;
    // Cancelling wakes a direction that is waiting; the shutdowns below make one that is between
    // waits meet an end or an error at its next splice.
    a.cancel(ignored);
    b.cancel(ignored);
    a.shutdown(tcp::socket::shutdown_both, ignored);
    b.shutdown(tcp::socket::shutdown_both, ignored);
  };
  auto watch = IdleWatch::Start(executor, idle, close_both);
  // The second direction signals its end through this timer, which otherwise never expires.
  auto finished = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
  auto other_done = std::make_shared<bool>(false);
  asio::co_spawn(
      executor,
      [&a, &b, watch, finished, other_done, close_both, owner]() -> asio::awaitable<void> {
        if (co_await tunnel_direction(b, a, *watch)) close_both();
        *other_done = true;
        finished->cancel();
      },
      [](std::exception_ptr) {});
  if (co_await tunnel_direction(a, b, *watch)) close_both();
  // cancel() ends only a wait that has already begun. If the other direction finished first, its
  // cancel found nothing to end and waiting now would last forever, hence the flag.
  if (!*other_done) {
    error_code ignored;
    co_await finished->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  // The watch's callback refers to both sockets by reference, so it must not fire once this
  // coroutine has returned.
  watch->stop();
}

}  // namespace lanyou::platform
