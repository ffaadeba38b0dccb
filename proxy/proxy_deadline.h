// The idle time-out of a session's requests: one timer per session, set again only when it is
// about to fire. Start with SessionDeadline::watch.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <memory>

namespace lanyou::proxy {

// Cuts a step of a request (reading a header, writing an answer, moving a part of a body) that
// makes no progress for a whole period. Setting a timer for every read and write costs system
// calls on every one of them; here the timer is set for one period ahead and, when it comes due
// while the step that is under way started later, it is set again for one period after that
// start. A stalled step is therefore cut one period after it began, as a timer of its own would
// cut it. Lives on one io thread, as its session does.
class SessionDeadline : public std::enable_shared_from_this<SessionDeadline> {
 public:
  // The step under way on one or two sockets, from its construction to its end: when the period
  // passes without its end, its sockets' operations are cancelled.
  class Step {
   public:
    Step(SessionDeadline& deadline, boost::asio::ip::tcp::socket& one, boost::asio::ip::tcp::socket* other);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

    // The error an operation of the step ended with, as a time-out when the step was cut.
    boost::system::error_code outcome(const boost::system::error_code& ec) const;

   private:
    SessionDeadline& deadline_;
  };

  SessionDeadline(const boost::asio::any_io_executor& executor, std::chrono::milliseconds period);

  Step watch(boost::asio::ip::tcp::socket& one, boost::asio::ip::tcp::socket* other = nullptr) {
    return Step(*this, one, other);
  }
  // The session is over: nothing more is cut, and the timer lets this go.
  void stop();

 private:
  void arm(std::chrono::steady_clock::time_point at);
  void on_timer();

  boost::asio::steady_timer timer_;
  std::chrono::milliseconds period_;
  std::chrono::steady_clock::time_point step_started_;
  boost::asio::ip::tcp::socket* one_ = nullptr;  // the sockets of the step under way, if any
  boost::asio::ip::tcp::socket* other_ = nullptr;
  bool armed_ = false;
  bool cut_ = false;  // the step under way was cut
  bool stopped_ = false;
};

}  // namespace lanyou::proxy
