// The proxy's listener and io threads. Each io thread runs its own io_context with its own pool
// of upstream connections, so a session and everything it touches stay on one thread.
// Start reading at ProxyServer::start, then accept_loop.
#include "proxy/proxy_server.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <signal.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include "proxy/proxy_http.h"
#include "proxy/proxy_session.h"
#include "proxy/proxy_upstream.h"

namespace lanyou::proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

using tcp = asio::ip::tcp;

struct ProxyServer::Worker {
  // Declared first so it is destroyed last: the pool's sockets belong to it.
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  UpstreamPool pool;
  std::thread thread;
};

struct ProxyServer::Listener {
  explicit Listener(asio::io_context& io) : acceptor(io), spare(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {}
  ~Listener() {
    if (spare >= 0) ::close(spare);
  }
  tcp::acceptor acceptor;
  // A descriptor held in reserve: when the process has none left, it is given up for a moment
  // to take the waiting client and tell it 503, instead of leaving it waiting unanswered.
  int spare;
};

namespace {

// Runs a session coroutine; nothing it throws may leave the io thread.
void spawn_session(asio::io_context& io, std::shared_ptr<Session> session, bool busy, const ProxyLog& log) {
  auto body = busy ? session->refuse_busy() : session->run();
  asio::co_spawn(io, std::move(body), [session, log](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      if (log) log(std::string("a proxy session failed: ") + e.what());
    }
  });
}

bool is_out_of_descriptors(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors ||
         (ec.category() == boost::system::system_category() && ec.value() == ENFILE);
}

// Takes the client waiting at the listener with the spare descriptor, answers 503 and closes,
// then puts the spare back in reserve.
void refuse_for_want_of_descriptors(tcp::acceptor& acceptor, int& spare) {
  if (spare >= 0) ::close(spare);
  const int client = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (client >= 0) {
    const std::string answer = error_answer(503, "the proxy has run out of connections; try again shortly");
    [[maybe_unused]] const auto sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
    // What the client sent is read first: closing with unread input would reset the connection
    // and could destroy the answer before the client reads it.
    char discard[4096];
    while (::recv(client, discard, sizeof discard, MSG_DONTWAIT) > 0) {
    }
    ::close(client);
  }
  spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// False, having closed the connection unanswered, for a client the access rules keep out.
bool admitted(tcp::socket& socket, const ProxyOptions& options) {
  if (options.access.clients.empty()) return true;
  boost::system::error_code ec;
  const auto client = socket.remote_endpoint(ec);
  if (!ec && options.access.admits_client(client.address())) return true;
  if (options.log) {
    options.log("refused a client from " + (ec ? std::string("an unknown address") : client.address().to_string()));
  }
  socket.close(ec);
  return false;
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, int& spare, std::vector<asio::io_context*> contexts,
                                  const ProxyOptions& options, std::vector<UpstreamPool*> pools,
                                  std::atomic<std::size_t>& sessions, DescriptorShortage& shortage,
                                  asio::any_io_executor hook_executor, BufferBudget& budget) {
  boost::system::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  for (std::size_t next = 0;; next = (next + 1) % contexts.size()) {
    tcp::socket socket = co_await acceptor.async_accept(*contexts[next], token);
    if (ec == asio::error::operation_aborted) co_return;
    if (is_out_of_descriptors(ec)) {
      shortage.note();
      refuse_for_want_of_descriptors(acceptor, spare);
      continue;
    }
    if (ec) {
      if (options.log) options.log("accepting a connection: " + ec.message());
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(100));
      co_await pause.async_wait(token);
      continue;
    }
    if (!admitted(socket, options)) continue;
    const bool busy = ++sessions > options.max_sessions;
    auto session =
        std::make_shared<Session>(std::move(socket), options, *pools[next], sessions, shortage, hook_executor, budget);
    spawn_session(*contexts[next], std::move(session), busy, options.log);
  }
}

}  // namespace

ProxyServer::ProxyServer(ProxyOptions options) : options_(std::move(options)) {
  if (options_.threads == 0) options_.threads = 1;
}

ProxyServer::~ProxyServer() { stop(); }

void ProxyServer::start() {
  if (listener_) return;
  raise_descriptor_limit();
  for (unsigned i = 0; i < options_.threads; ++i) workers_.push_back(std::make_unique<Worker>());
  hook_threads_ = std::make_unique<asio::thread_pool>(std::max(options_.hook_threads, 1u));
  listener_ = std::make_unique<Listener>(workers_[0]->io);
  auto& acceptor = listener_->acceptor;
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(options_.address), options_.port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
  } catch (...) {
    listener_.reset();
    workers_.clear();
    hook_threads_.reset();
    throw;
  }
  port_ = acceptor.local_endpoint().port();

  std::vector<asio::io_context*> contexts;
  std::vector<UpstreamPool*> pools;
  for (auto& worker : workers_) {
    contexts.push_back(&worker->io);
    pools.push_back(&worker->pool);
  }
  asio::co_spawn(workers_[0]->io,
                 accept_loop(acceptor, listener_->spare, contexts, options_, pools, sessions_, shortage_,
                             hook_threads_->get_executor(), budget_),
                 [log = options_.log](std::exception_ptr failure) {
                   if (failure && log) log("the proxy stopped accepting connections");
                 });
  for (auto& worker : workers_) {
    worker->thread = std::thread([&io = worker->io] {
      // splice(2) into a connection the client has closed raises SIGPIPE, which would end the
      // whole program; blocked here, the call fails with EPIPE instead and only that session ends.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      io.run();
    });
  }
}

void ProxyServer::stop() {
  if (!listener_) return;
  for (auto& worker : workers_) worker->io.stop();
  for (auto& worker : workers_) worker->thread.join();
  // A hook still running refers to its session, which must outlive it: wait for it, then let
  // the sessions go.
  hook_threads_->stop();
  hook_threads_->join();
  hook_threads_.reset();
  // With every thread stopped, destroying the contexts destroys the sessions waiting in them.
  listener_.reset();
  for (auto& worker : workers_) worker->pool = UpstreamPool();
  workers_.clear();
}

}  // namespace lanyou::proxy
