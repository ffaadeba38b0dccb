// The session's lazily set idle timer. Start with SessionDeadline::Step.
#include "proxy/proxy_deadline.h"

#include <boost/beast/core/error.hpp>

namespace lanyou::proxy {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using error_code = boost::system::error_code;

SessionDeadline::Step::Step(SessionDeadline& deadline, asio::ip::tcp::socket& one, asio::ip::tcp::socket* other)
    : deadline_(deadline) {
  deadline_.one_ = &one;
  deadline_.other_ = other;
  deadline_.cut_ = false;
  deadline_.step_started_ = Clock::now();
  // A timer already set comes due earlier than this step's end of period, and is then set again.
  if (!deadline_.armed_) deadline_.arm(deadline_.step_started_ + deadline_.period_);
}

SessionDeadline::Step::~Step() {
  deadline_.one_ = nullptr;
  deadline_.other_ = nullptr;
}

error_code SessionDeadline::Step::outcome(const error_code& ec) const {
  return deadline_.cut_ && ec ? error_code(boost::beast::error::timeout) : ec;
}

SessionDeadline::SessionDeadline(const asio::any_io_executor& executor, std::chrono::milliseconds period)
    : timer_(executor), period_(period) {}

void SessionDeadline::stop() {
  stopped_ = true;
  one_ = nullptr;
  other_ = nullptr;
  timer_.cancel();
}

void SessionDeadline::arm(Clock::time_point at) {
  armed_ = true;
  timer_.expires_at(at);
  timer_.async_wait([self = shared_from_this()](const error_code& ec) {
    self->armed_ = false;
    if (!ec) self->on_timer();
  });
}

// Between steps there is nothing to cut, and the next step sets the timer again.
void SessionDeadline::on_timer() {
  if (stopped_ || one_ == nullptr) return;
  const Clock::time_point due = step_started_ + period_;
  if (Clock::now() < due) {
    arm(due);
    return;
  }
  cut_ = true;
  error_code ignored;
  one_->cancel(ignored);
  if (other_ != nullptr) other_->cancel(ignored);
}

}  // namespace lanyou::proxy
