// The listener for connectionless push: datagrams on a UDP port (2948, as WAP push proxies sent
// to phones), each a WSP Push PDU carrying an SI or SL, decoded and kept in a PushInbox. A
// datagram that is too large or malformed is dropped with one log line. Start with
// PushListener::start.
#pragma once

#include "wsp/push_inbox.h"
#include "wsp/push_message.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace lanyou::wsp {

inline constexpr std::uint16_t kConnectionlessPushPort = 2948;

struct PushListenerOptions {
  // Where to listen: a loopback address unless pushes from other machines are wanted.
  std::string address = "127.0.0.1";
  std::uint16_t port = kConnectionlessPushPort;  // 0: the system chooses
  // Larger datagrams are dropped unread.
  std::size_t max_datagram = 8 * 1024;
  InboxBounds bounds;
  // Turns a tokenised SI or SL into XML text, or says why it cannot: the WBXML helper process,
  // since the bytes come from outside. Without it, only text SI and SL are taken.
  PushDecoder decode_wbxml;
  // One line for every datagram dropped or message refused.
  std::function<void(std::string_view line)> log;
  // Each message the inbox took in (stored, or replacing an older one), on the listening thread.
  std::function<void(const InboxEntry& entry)> arrived;
  // Seconds since 1970; the system clock by default.
  std::function<std::int64_t()> now;
};

class PushListener {
 public:
  explicit PushListener(PushListenerOptions options);
  ~PushListener();
  PushListener(const PushListener&) = delete;
  PushListener& operator=(const PushListener&) = delete;

  // Binds and starts the listening thread. Throws std::system_error when the address cannot be
  // bound.
  void start();
  // Ends the thread; safe to call twice.
  void stop();
  std::uint16_t port() const { return port_; }

  // The inbox in display order, expired messages gone.
  std::vector<InboxEntry> entries();
  bool mark_read(std::uint64_t id);
  // Datagrams taken in so far, whatever became of them.
  std::size_t handled() const { return handled_; }

 private:
  void run();
  void take(std::string_view datagram, const std::string& sender, bool truncated);
  void drop(const std::string& sender, const std::string& reason);
  std::int64_t now() const;

  PushListenerOptions options_;
  int socket_ = -1;
  int wake_[2] = {-1, -1};  // written to end the thread
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  PushInbox inbox_;
  std::atomic<std::size_t> handled_{0};
  std::thread thread_;
};

}  // namespace lanyou::wsp
