// The HTTP forward proxy both of the program's proxies are made of: a listener on a loopback
// address, a few io threads, one session per client connection. Start with ProxyServer::start.
#pragma once

// Asio 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "proxy/proxy_buffer_budget.h"
#include "proxy/proxy_descriptors.h"
#include "proxy/proxy_options.h"

namespace lanyou::proxy {

class ProxyServer {
 public:
  explicit ProxyServer(ProxyOptions options);
  // Stops first, so destroying a running proxy is safe.
  ~ProxyServer();
  ProxyServer(const ProxyServer&) = delete;
  ProxyServer& operator=(const ProxyServer&) = delete;

  // Raises the process's descriptor limit to its hard limit, binds the address and starts the
  // io threads. Throws boost::system::system_error when the
  // address cannot be bound.
  void start();
  // Closes the listener, ends every session and joins the io threads. Must not be called from a
  // callback of this proxy.
  void stop();

  // The bound port (meaningful after start).
  std::uint16_t port() const { return port_; }
  std::size_t active_sessions() const { return sessions_; }
  // Bytes that responses being read whole hold now.
  std::size_t buffered_bytes() const { return budget_.in_use(); }

 private:
  struct Worker;
  struct Listener;

  ProxyOptions options_;
  DescriptorShortage shortage_{options_.log};
  BufferBudget budget_{options_.buffered_total_cap};
  std::uint16_t port_ = 0;
  std::atomic<std::size_t> sessions_{0};
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<Listener> listener_;
  std::unique_ptr<boost::asio::thread_pool> hook_threads_;
};

}  // namespace lanyou::proxy
