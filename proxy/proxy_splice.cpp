// Kernel-side copying with splice(2): socket -> pipe -> socket. Two pumps run side by side, one
// filling the pipe from the source and one draining it into the sink, so neither socket waits
// for the other; the pipe is the buffer between them. Start reading at splice_copy.
#include "proxy/proxy_splice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cerrno>

namespace lanyou::proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace {

using descriptor = asio::posix::stream_descriptor;

// The pipe may hold this much; the system may grant less, which only costs wake-ups.
constexpr int kPipeSize = 1 << 20;
// The most one splice call is asked to move.
constexpr std::size_t kSpliceStep = 1 << 20;

error_code last_error() { return error_code(errno, boost::system::system_category()); }

// True when `fd` is ready for `events` right now.
bool ready(int fd, short events) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, 0) > 0;
}

// What the two pumps of one copy share.
struct CopyState {
  CopyState(const asio::any_io_executor& executor, int read_end, int write_end)
      : pipe_out(executor, read_end), pipe_in(executor, write_end), drained(executor) {
    drained.expires_at(asio::steady_timer::time_point::max());
  }

  descriptor pipe_out;         // the pipe's read end, drained into the sink
  descriptor pipe_in;          // the pipe's write end, filled from the source
  asio::steady_timer drained;  // cancelled when the draining pump has finished
  bool drain_finished = false;
  SpliceResult result;
};

// Source -> pipe: exactly `limit` bytes, or until the source's end of stream.
asio::awaitable<void> fill(tcp::socket& from, tcp::socket& to, std::uint64_t limit, IdleWatch& watch,
                           CopyState& state) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  std::uint64_t left = limit;
  while (left > 0 && !state.result.ec) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kSpliceStep));
    ssize_t n = ::splice(from.native_handle(), nullptr, state.pipe_in.native_handle(), nullptr, want,
                         SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (n > 0) {
      if (limit != kUntilEnd) left -= static_cast<std::uint64_t>(n);
      watch.touch();
      // Let the draining pump take what just arrived, so both sockets keep flowing.
      co_await asio::post(from.get_executor(), asio::use_awaitable);
      continue;
    }
    if (n == 0) {
      if (limit != kUntilEnd) state.result = {boost::beast::http::error::partial_message, true};
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      state.result = {last_error(), true};
      break;
    }
    // Either the pipe is full (wait for the other pump) or the source has nothing yet.
    if (!ready(state.pipe_in.native_handle(), POLLOUT)) {
      co_await state.pipe_in.async_wait(descriptor::wait_write, token);
    } else {
      co_await from.async_wait(tcp::socket::wait_read, token);
    }
    if (ec) {
      if (!state.result.ec) state.result = {watch.fired() ? error_code(asio::error::timed_out) : ec, true};
      break;
    }
  }
  if (state.result.ec) {
    // Wake the other pump wherever it waits.
    error_code ignored;
    to.cancel(ignored);
    state.pipe_out.cancel(ignored);
  }
  // Closing the write end lets the other pump see the end once the pipe is empty.
  error_code ignored;
  state.pipe_in.close(ignored);
}

// Pipe -> sink, until the pipe's write end is closed and everything in it has gone out.
asio::awaitable<void> drain(tcp::socket& from, tcp::socket& to, IdleWatch& watch, std::shared_ptr<CopyState> state) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  for (;;) {
    ssize_t n = ::splice(state->pipe_out.native_handle(), nullptr, to.native_handle(), nullptr, kSpliceStep,
                         SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (n > 0) {
      watch.touch();
      co_await asio::post(to.get_executor(), asio::use_awaitable);
      continue;
    }
    if (n == 0) break;  // the filling pump has finished and the pipe is empty
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      if (!state->result.ec) state->result = {last_error(), false};
      break;
    }
    if (!ready(state->pipe_out.native_handle(), POLLIN)) {
      co_await state->pipe_out.async_wait(descriptor::wait_read, token);
    } else {
      co_await to.async_wait(tcp::socket::wait_write, token);
    }
    if (ec) {
      if (!state->result.ec) state->result = {watch.fired() ? error_code(asio::error::timed_out) : ec, false};
      break;
    }
  }
  if (state->result.ec) {
    error_code ignored;
    from.cancel(ignored);
    state->pipe_in.cancel(ignored);
  }
  state->drain_finished = true;
  state->drained.cancel();
}

}  // namespace

std::shared_ptr<IdleWatch> IdleWatch::start(const asio::any_io_executor& executor, std::chrono::milliseconds period,
                                            std::function<void()> on_idle) {
  auto watch = std::make_shared<IdleWatch>(executor, period, std::move(on_idle));
  watch->arm();
  return watch;
}

IdleWatch::IdleWatch(const asio::any_io_executor& executor, std::chrono::milliseconds period,
                     std::function<void()> on_idle)
    : timer_(executor), period_(period), on_idle_(std::move(on_idle)) {}

void IdleWatch::stop() {
  stopped_ = true;
  timer_.cancel();
}

// The timer is set for one period after the last progress it knows of; when it fires and
// progress came meanwhile, it is set again for one period after that.
void IdleWatch::arm() {
  timer_.expires_at(last_progress_ + period_);
  timer_.async_wait([self = shared_from_this()](const error_code& ec) {
    if (ec || self->stopped_) return;
    if (std::chrono::steady_clock::now() - self->last_progress_ >= self->period_) {
      self->fired_ = true;
      self->on_idle_();
      return;
    }
    self->arm();
  });
}

asio::awaitable<SpliceResult> splice_copy(tcp::socket& from, tcp::socket& to, std::uint64_t limit, IdleWatch& watch) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) co_return SpliceResult{last_error()};
  // A bigger pipe means fewer wake-ups per megabyte. Above fs.pipe-max-size the request fails
  // and the default size stays, which still works.
  ::fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);
  auto executor = co_await asio::this_coro::executor;
  auto state = std::make_shared<CopyState>(executor, fds[0], fds[1]);

  error_code ec;
  from.native_non_blocking(true, ec);
  if (!ec) to.native_non_blocking(true, ec);
  if (ec) co_return SpliceResult{ec};

  asio::co_spawn(executor, drain(from, to, watch, state), [](std::exception_ptr) {});
  co_await fill(from, to, limit, watch, *state);
  if (!state->drain_finished) {
    error_code ignored;
    co_await state->drained.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  co_return state->result;
}

namespace {

// One direction of a tunnel; on its end of stream it half-closes the destination.
asio::awaitable<error_code> tunnel_direction(tcp::socket& from, tcp::socket& to, IdleWatch& watch) {
  error_code ec = (co_await splice_copy(from, to, kUntilEnd, watch)).ec;
  error_code ignored;
  if (!ec) to.shutdown(tcp::socket::shutdown_send, ignored);
  co_return ec;
}

}  // namespace

asio::awaitable<void> run_tunnel(tcp::socket& a, tcp::socket& b, std::chrono::milliseconds idle,
                                 std::shared_ptr<void> owner) {
  auto executor = co_await asio::this_coro::executor;
  auto close_both = [&a, &b] {
    error_code ignored;
    a.cancel(ignored);
    b.cancel(ignored);
    a.shutdown(tcp::socket::shutdown_both, ignored);
    b.shutdown(tcp::socket::shutdown_both, ignored);
  };
  auto watch = IdleWatch::start(executor, idle, close_both);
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
  if (!*other_done) {
    error_code ignored;
    co_await finished->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  watch->stop();
}

}  // namespace lanyou::proxy
