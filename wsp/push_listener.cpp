// The push listener's thread: poll on the socket and a wake-up pipe, one datagram at a time
// read, checked, decoded and handed to the inbox.
#include "wsp/push_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

namespace lanyou::wsp {
namespace {

// Receives push datagrams on a UDP socket and keeps the messages they carry in an inbox that other
// threads can read. start() binds the socket, makes the wake-up pipe and starts a thread on run(),
// which passes each datagram to take(); take() decodes it and offers its message to the inbox, or
// drops it with a log line. The inbox is shared, so it is touched under mutex_, while the arrived
// and log callbacks run outside that lock. stop() wakes and joins the thread before it closes the
// descriptors the thread polls.
std::string endpoint_text(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
  inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

const char* kind_name(PushKind kind) { return kind == PushKind::service_indication ? "SI" : "SL"; }

}  // namespace

// The bounds come from options_, not from the parameter, which has been moved from by then. This
// relies on options_ being declared before inbox_.
PushListener::PushListener(PushListenerOptions options) : options_(std::move(options)), inbox_(options_.bounds) {}

// Destroying a std::thread that is still joinable would end the program, so the thread is joined
// first.
PushListener::~PushListener() { stop(); }

void PushListener::start() {
  // A second start() does nothing; after stop() the thread is no longer joinable and start() may
  // bind again.
  if (thread_.joinable()) return;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      inet_pton(AF_INET, options_.address.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(options_.port);
    length = sizeof v4;
  } else if (auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
             inet_pton(AF_INET6, options_.address.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(options_.port);
    length = sizeof v6;
  } else {
    throw std::system_error(EINVAL, std::generic_category(), "push address " + options_.address);
  }
  const int fd = socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "push socket");
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    // Saved first, since close() may overwrite errno.
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(),
                            "binding the push port " + options_.address + ":" + std::to_string(options_.port));
  }
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length);
  // With port 0 the system picks one, so the real port is read back from the socket, before the
  // thread starts.
  port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
  // Set only once nothing before it can throw: until then the error path above closes the
  // descriptor itself.
  socket_ = fd;
  thread_ = std::thread([this] { run(); });
}

// Joins the listening thread, so it must not be called from the arrived or log callbacks, which
// run on that thread.
void PushListener::stop() {
  if (thread_.joinable()) {
    const char wake = 1;
    [[maybe_unused]] const auto written = write(wake_[1], &wake, 1);
    thread_.join();
  }
  // Closed only after the join, as run() still polls them until then. The -1 makes a second call
  // skip them.
  for (int* fd : {&socket_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void PushListener::run() {
  std::string buffer(options_.max_datagram + 1, '\0');
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the socket, so stop() wins over datagrams still waiting. The byte is left
    // unread, as the pipe is closed afterwards.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    // MSG_TRUNC gives the datagram's whole length even when the buffer holds less.
    const ssize_t size =
        recvfrom(socket_, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &from_length);
    if (size < 0) continue;
    // With the default limit of 8192, a 9000-byte datagram gives size 9000, and take() gets an
    // empty view and the flag.
    const bool truncated = static_cast<std::size_t>(size) > options_.max_datagram;
    take(std::string_view(buffer.data(), truncated ? 0 : static_cast<std::size_t>(size)), endpoint_text(from),
         truncated);
    // Counted after take() returns, so whoever sees the new count also finds the inbox already
    // updated.
    ++handled_;
  }
}

void PushListener::drop(const std::string& sender, const std::string& reason) {
  if (options_.log) options_.log("push from " + sender + " dropped: " + reason);
}

void PushListener::take(std::string_view datagram, const std::string& sender, bool truncated) {
  if (truncated) return drop(sender, "larger than " + std::to_string(options_.max_datagram) + " bytes");
  auto read = read_push_datagram(datagram, options_.decode_wbxml);
  if (auto* error = std::get_if<std::string>(&read)) return drop(sender, *error);
  auto& message = std::get<PushMessage>(read);
  // Built before the message is moved into the inbox, for the log line below.
  const std::string what = std::string(kind_name(message.kind)) + " " + message.href;
  PushOutcome outcome;
  std::optional<InboxEntry> taken;
  {
    // Held for the inbox alone: arrived may call entries() or mark_read(), which take this same
    // non-recursive mutex. For that reason the entry is copied into taken.
    std::lock_guard lock(mutex_);
    outcome = inbox_.add(std::move(message), sender, now());
    if (outcome == PushOutcome::stored || outcome == PushOutcome::replaced) {
      // A full inbox may have let it go at once; then no one hears of it.
      for (const InboxEntry& entry : inbox_.entries()) {
        if (entry.id == inbox_.last_id()) taken = entry;
      }
    }
  }
  if (taken && options_.arrived) options_.arrived(*taken);
  // Tells of messages that decoded but were not kept, such as expired, rate-limited or deleting
  // ones.
  if (options_.log && outcome != PushOutcome::stored && outcome != PushOutcome::replaced) {
    options_.log("push from " + sender + ": " + what + " " + describe(outcome));
  }
}

std::int64_t PushListener::now() const {
  if (options_.now) return options_.now();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<InboxEntry> PushListener::entries() {
  std::lock_guard lock(mutex_);
  // Time passes without new datagrams, so expired messages are cleared here too, not just when one
  // is added.
  inbox_.expire(now());
  return inbox_.entries();
}

bool PushListener::mark_read(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  return inbox_.mark_read(id);
}

}  // namespace lanyou::wsp
