// The proxy engine driven by curl and a bare TCP client over loopback: the response hook, the
// per-request choice of route (with a second proxy as the next hop), protocol switches, and the
// time-outs and limits. Start reading at RunningProxy.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "proxy/proxy_server.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/raw_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace lanyou::proxy {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::pattern_bytes;
using test_support::Request;
using test_support::Response;
using test_support::run_curl;

// A started proxy that keeps what it logs.
class RunningProxy {
 public:
  explicit RunningProxy(ProxyOptions options = {}) : server_(with_log(std::move(options))) { server_.start(); }

  std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  ProxyAddress as_next_hop() const { return {"127.0.0.1", server_.port()}; }
  ProxyServer& server() { return server_; }
  std::string log() const {
    std::lock_guard lock(log_->mutex);
    return log_->text;
  }

  test_support::RunResult curl(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-x", address()});
    return run_curl(args);
  }

 private:
  struct Log {
    std::mutex mutex;
    std::string text;
  };
  ProxyOptions with_log(ProxyOptions options) {
    options.log = [log = log_](std::string_view line) {
      std::lock_guard lock(log->mutex);
      log->text.append(line).append("\n");
    };
    return options;
  }

  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  ProxyServer server_;
};

// An origin server for one connection that answers with exact bytes and then either closes,
// resets the connection, or stays silent: the shapes of upstream failure a plain server never shows.
class ScriptedOrigin {
 public:
  enum class End { close, reset, stall };

  ScriptedOrigin(std::string reply, End end) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_fd_, 4);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, reply = std::move(reply), end] {
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      for (std::size_t sent = 0; sent < reply.size();) {
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      if (end == End::stall) {
        std::unique_lock lock(mutex_);
        stopped_.wait_for(lock, 20s, [this] { return stopping_; });
      }
      if (end == End::reset) {
        // Let the bytes reach the proxy first: a reset discards what the peer has not read yet.
        std::this_thread::sleep_for(200ms);
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      ::close(fd);
    });
  }
  ~ScriptedOrigin() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }

  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread thread_;
};

// Headers and body of curl -D - output.
std::pair<std::string, std::string> split_reply(const std::string& out) {
  auto end = out.find("\r\n\r\n");
  if (end == std::string::npos) return {out, ""};
  return {out.substr(0, end + 2), out.substr(end + 4)};
}

// Whether the origin has had `count` requests within ten seconds.
bool origin_has_seen(const OriginServer& origin, std::size_t count) {
  return test_support::wait_until([&] { return origin.requests().size() >= count; }, 10s, 5ms);
}

TEST(ProxyHook, PassesEditsOrReplacesResponses) {
  const std::string wml = "<wml><card>hello</card></wml>";
  OriginServer origin([&](const Request& request) {
    Response response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = wml};
    if (request.target == "/chunked") response.chunked = true, response.chunk_size = 7;
    if (request.target == "/big") response.body = pattern_bytes(0, 300'000), response.chunked = true;
    if (request.target == "/empty") response.body.clear();
    if (request.target == "/plain") response.headers = {{"Content-Type", "text/plain"}};
    if (request.target == "/broken") response.streamed_size = 50'000, response.break_after = 20'000;
    if (request.target == "/relabel") response.headers = {{"Content-Type", "text/x-odd"}};
    return response;
  });
  ProxyOptions options;
  options.on_response = [](const RequestInfo& info, ResponseHeader& header) {
    ResponseDecision decision;
    if (header[boost::beast::http::field::content_type] == "text/x-odd") {
      header.set(boost::beast::http::field::content_type, "text/plain");
    } else if (header[boost::beast::http::field::content_type] == "text/vnd.wap.wml") {
      decision.buffer_cap = 100'000;
      decision.replace = [url = info.url](ResponseHeader replaced, std::string body) {
        replaced.set(boost::beast::http::field::content_type, "text/html");
        return ReplacedResponse{replaced, "converted " + url + ": " + body};
      };
    }
    return decision;
  };
  RunningProxy proxy(options);

  struct Case {
    const char* path;
    const char* type;  // Content-Type the client sees
    std::string body;  // body the client sees
    bool counted;      // sent with Content-Length rather than chunked
  };
  const std::vector<Case> cases = {
      {"/wml", "text/html", "converted " + origin.url("/wml") + ": " + wml, true},
      {"/chunked", "text/html", "converted " + origin.url("/chunked") + ": " + wml, true},
      {"/empty", "text/html", "converted " + origin.url("/empty") + ": ", true},
      {"/big", "text/vnd.wap.wml", pattern_bytes(0, 300'000), false},  // past the cap: unchanged
      {"/plain", "text/plain", wml, true},
      {"/relabel", "text/plain", wml, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = proxy.curl({"-D", "-", origin.url(c.path)});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    auto [head, body] = split_reply(result.out);
    EXPECT_NE(head.find(std::string("Content-Type: ") + c.type + "\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Transfer-Encoding") == std::string::npos, c.counted) << head;
    EXPECT_EQ(body.size(), c.body.size());
    EXPECT_TRUE(body == c.body);
  }

  // A buffered body that breaks off: no answer at all, so the client sees a failed load.
  auto broken = proxy.curl({origin.url("/broken")});
  EXPECT_EQ(broken.exit_code, 52) << broken.err;  // empty reply from server
  EXPECT_NE(proxy.log().find("broke off"), std::string::npos) << proxy.log();
}

// A slow conversion keeps nobody else waiting: with one io thread, a second client is served
// while the first client's response is still being replaced, both when the body is past the
// inline limit and when the hook says that its replacement blocks (a small body then too).
TEST(ProxyHook, ASlowReplacementKeepsNoOtherClientWaiting) {
  const struct {
    const char* name;
    std::size_t inline_limit;
    bool blocks;
  } setups[] = {{"past the inline limit", 0, false}, {"a blocking hook", 16 * 1024, true}};
  for (const auto& setup : setups) {
    OriginServer origin([](const Request&) {
      return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = "<wml/>"};
    });
    std::atomic<bool> slow_running = false;
    // The slow replacement holds until the test has seen the second client served.
    std::atomic<bool> slow_released = false;
    ProxyOptions options;
    options.threads = 1;
    options.inline_replace_limit = setup.inline_limit;
    options.on_response = [&slow_running, &slow_released, blocks = setup.blocks](const RequestInfo& info,
                                                                                 ResponseHeader&) {
      ResponseDecision decision;
      decision.buffer_cap = 1000;
      decision.blocks = blocks;
      decision.replace = [&slow_running, &slow_released, slow = info.url.ends_with("/slow")](ResponseHeader header,
                                                                                             std::string body) {
        if (slow) {
          slow_running = true;
          test_support::wait_until([&] { return slow_released.load(); }, 20s, 5ms);
          slow_running = false;
        }
        return ReplacedResponse{std::move(header), "converted " + body};
      };
      return decision;
    };
    RunningProxy proxy(options);
    test_support::ChildProcess slow({"curl", "-sS", "--max-time", "20", "-x", proxy.address(), origin.url("/slow")});
    ASSERT_TRUE(test_support::wait_until([&] { return slow_running.load(); }, 10s, 5ms))
        << setup.name << ": the slow replacement never started";
    auto fast = proxy.curl({"--max-time", "20", origin.url("/fast")});
    EXPECT_EQ(fast.out, "converted <wml/>") << setup.name;
    EXPECT_TRUE(slow_running) << setup.name << ": the second client waited for the first one's conversion";
    slow_released = true;
    EXPECT_EQ(slow.wait_for_exit(10s), 0) << setup.name;
    EXPECT_EQ(slow.stdout_text(), "converted <wml/>") << setup.name;
  }
}

// Responses read whole share one memory cap: with room for two 1 MB bodies, five read at once
// leave at least three passing on unchanged, and every client still gets its whole body.
TEST(ProxyHook, BufferedResponsesShareOneMemoryCap) {
  const std::string body = pattern_bytes(0, 1'000'000);
  OriginServer origin([&body](const Request&) {
    return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = body};
  });
  std::atomic<int> replaced = 0;
  ProxyOptions options;
  options.buffered_total_cap = 2'500'000;
  options.hook_threads = 5;
  options.on_response = [&replaced](const RequestInfo&, ResponseHeader&) {
    ResponseDecision decision;
    decision.buffer_cap = 8'000'000;
    decision.replace = [&replaced](ResponseHeader header, std::string content) {
      ++replaced;
      // Held a while, so the five responses are all in flight together.
      std::this_thread::sleep_for(1s);
      return ReplacedResponse{std::move(header), std::move(content)};
    };
    return decision;
  };
  RunningProxy proxy(options);
  std::vector<std::unique_ptr<test_support::ChildProcess>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<test_support::ChildProcess>(std::vector<std::string>{
        "curl", "-sS", "--max-time", "20", "-x", proxy.address(), origin.url("/" + std::to_string(i))}));
  }
  for (auto& client : clients) {
    EXPECT_EQ(client->wait_for_exit(20s), 0);
    EXPECT_TRUE(client->stdout_text() == body);
  }
  EXPECT_LE(replaced, 2);
  EXPECT_EQ(proxy.server().buffered_bytes(), 0u) << "every response gave its share back";
}

TEST(ProxyHook, AFailingHookGivesBadGateway) {
  OriginServer origin;
  ProxyOptions options;
  options.on_response = [](const RequestInfo&, ResponseHeader&) {
    return ResponseDecision{[](ResponseHeader, std::string) -> ReplacedResponse { throw std::runtime_error("boom"); },
                            1000};
  };
  RunningProxy proxy(options);
  auto result = proxy.curl({"-w", "%{http_code}", "-o", "/dev/null", origin.url("/")});
  EXPECT_EQ(result.out, "502");
  EXPECT_NE(proxy.log().find("boom"), std::string::npos);
}

// The route is asked for every request, so a switch applies at once, also on a kept client
// connection, and a connection of one route is never used for the other.
TEST(ProxyRouting, ChoosesTheRouteForEveryRequest) {
  OriginServer origin([](const Request& request) { return Response{.body = request.target}; });
  std::atomic<int> back_requests{0};
  ProxyOptions back_options;
  back_options.choose_upstream = [&](const RequestInfo&) {
    ++back_requests;
    return UpstreamChoice();
  };
  RunningProxy back(back_options);

  std::atomic<bool> via_back{false};
  std::vector<std::string> asked;
  std::mutex asked_mutex;
  ProxyOptions front_options;
  front_options.choose_upstream = [&](const RequestInfo& info) {
    std::lock_guard lock(asked_mutex);
    asked.push_back(info.method + " " + info.url);
    return via_back ? UpstreamChoice(back.as_next_hop()) : UpstreamChoice();
  };
  RunningProxy front(front_options);

  // One client connection: direct, then via the next proxy, then direct again.
  const std::string one = origin.url("/1"), two = origin.url("/2"), three = origin.url("/3");
  test_support::ChildProcess client(
      {"curl", "-sS", "--max-time", "20", "-x", front.address(), "--rate", "5/s", one, two, three});
  ASSERT_TRUE(origin_has_seen(origin, 1));
  via_back = true;
  ASSERT_TRUE(origin_has_seen(origin, 2));
  via_back = false;
  ASSERT_EQ(client.wait_for_exit(20s), 0) << client.stderr_text();
  EXPECT_EQ(client.stdout_text(), "/1/2/3");

  EXPECT_EQ(back_requests, 1);
  const auto requests = origin.requests();
  EXPECT_EQ(requests[0].connection, requests[2].connection);  // the direct connection was kept
  EXPECT_NE(requests[0].connection, requests[1].connection);  // the other route had its own
  EXPECT_EQ(asked, (std::vector<std::string>{"GET " + one, "GET " + two, "GET " + three}));

  // A tunnel is routed the same way: CONNECT goes on through the next proxy.
  via_back = true;
  auto tunnelled = front.curl({"--proxytunnel", origin.url("/4")});
  EXPECT_EQ(tunnelled.out, "/4") << tunnelled.err;
  EXPECT_EQ(back_requests, 2);
  EXPECT_EQ(asked.back(), "CONNECT " + origin.authority());
}

TEST(ProxyTunnels, RelaysAProtocolSwitch) {
  OriginServer origin([](const Request&) {
    return Response{
        .status = 101, .headers = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}}, .echo_after = true};
  });
  RunningProxy proxy;
  const std::string request = "GET " + origin.url("/ws") + " HTTP/1.1\r\nHost: " + origin.authority() +
                              "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\nframe-one";
  auto answer = test_support::raw_exchange(proxy.server().port(), request, 5s, "frame-one");
  EXPECT_EQ(answer.rfind("HTTP/1.1 101 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("Upgrade: websocket"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\r\n\r\nframe-one"), std::string::npos) << answer;
  EXPECT_EQ(origin.requests().at(0).header("Upgrade"), "websocket");
}

TEST(ProxyLimits, TimeOutsAndSessionCap) {
  OriginServer origin([](const Request& request) {
    return Response{.body = "late", .silence = request.target == "/silent" ? 10s : 0s};
  });
  ProxyOptions options;
  options.idle_timeout = 300ms;
  options.max_sessions = 1;
  RunningProxy proxy(options);

  auto late = proxy.curl({"-w", "%{http_code}", "-o", "/dev/null", origin.url("/silent")});
  EXPECT_EQ(late.out, "504");

  // A client that never finishes its request header is dropped.
  const auto start = std::chrono::steady_clock::now();
  auto idle = test_support::raw_exchange(proxy.server().port(), "GET http://127.0.0.1/ HTTP/1.1\r\n", 5s);
  EXPECT_EQ(idle, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);

  // With the one session busy, the next client is told so.
  test_support::ChildProcess busy({"curl", "-sS", "--max-time", "10", "-x", proxy.address(), origin.url("/silent")});
  ASSERT_TRUE(origin_has_seen(origin, 2));
  auto refused = test_support::raw_exchange(proxy.server().port(), "GET " + origin.url("/") + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused;
}

// A proxy out of file descriptors says so with 503, both when it cannot take a client and when
// it cannot open the upstream connection, and logs the shortage once. It runs in a child process
// whose descriptor limit is lowered, so the test process keeps its own.
TEST(ProxyLimits, RunningOutOfDescriptorsGivesServiceUnavailable) {
  test_support::TempDir files;
  const std::filesystem::path log_path = files.path() / "log";
  int report_pipe[2];
  ASSERT_EQ(::pipe(report_pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report_pipe[0]);
    const rlimit low{96, 128};
    ::setrlimit(RLIMIT_NOFILE, &low);
    FILE* log = std::fopen(log_path.c_str(), "w");
    ProxyOptions options;
    options.threads = 1;
    options.log = [log](std::string_view line) {
      std::fprintf(log, "%.*s\n", static_cast<int>(line.size()), line.data());
      std::fflush(log);
    };
    ProxyServer server(options);
    server.start();
    rlimit raised{};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    const std::uint32_t report[2] = {server.port(), static_cast<std::uint32_t>(raised.rlim_cur)};
    [[maybe_unused]] const auto written = ::write(report_pipe[1], report, sizeof report);
    for (;;) ::pause();
  }
  ::close(report_pipe[1]);
  std::uint32_t report[2] = {};
  ASSERT_EQ(::read(report_pipe[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  ::close(report_pipe[0]);
  EXPECT_EQ(report[1], 128u) << "the soft limit is raised to the hard limit";

  // Each request that gets through holds two descriptors while the origin keeps it waiting.
  OriginServer origin([](const Request&) { return Response{.body = "late", .silence = 2s}; });
  std::vector<std::unique_ptr<test_support::RawConnection>> clients;
  for (int i = 0; i < 100; ++i) {
    clients.push_back(std::make_unique<test_support::RawConnection>(static_cast<std::uint16_t>(report[0])));
    clients.back()->send("GET " + origin.url("/") + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  int refused = 0, bad_gateway = 0, served = 0;
  for (auto& client : clients) {
    const std::string reply = client->receive_until("\r\n\r\n", 10s);
    refused += reply.starts_with("HTTP/1.1 503 ");
    bad_gateway += reply.starts_with("HTTP/1.1 502 ");
    served += reply.starts_with("HTTP/1.1 200 ");
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(served, 0);
  EXPECT_EQ(bad_gateway, 0);
  EXPECT_EQ(refused + served, 100);

  const std::string log = files.read("log");
  std::size_t reports = 0;
  for (std::size_t at = log.find("out of file descriptors"); at != std::string::npos;
       at = log.find("out of file descriptors", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u) << log;
}

// A client that goes away while a large body is on its way must not take the process with it:
// writing into a connection the peer has closed raises SIGPIPE, which ends a process by default.
// Through a tunnel the client can close cleanly right after asking, so the proxy's second
// write surely meets the closed connection.
TEST(ProxyLifecycle, SurvivesClientsThatLeaveMidBody) {
  OriginServer origin([](const Request&) { return Response{.streamed_size = 1ull << 30}; });
  RunningProxy proxy;
  for (int i = 0; i < 3; ++i) {
    test_support::RawConnection client(proxy.server().port());
    client.send("CONNECT " + origin.authority() + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.receive_until("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    client.send("GET /large HTTP/1.1\r\nHost: " + origin.authority() + "\r\n\r\n");
    client.close();
    ASSERT_TRUE(origin_has_seen(origin, i + 1));
    // The proxy's write into the closed connection ends the session (without the signal, the
    // process would have ended instead).
    EXPECT_TRUE(test_support::wait_until([&] { return proxy.server().active_sessions() == 0; }, 10s, 5ms));
  }
  OriginServer small;
  EXPECT_EQ(proxy.curl({small.url("/")}).out, "ok");
}

TEST(ProxyLifecycle, StopsWithSessionsInFlight) {
  OriginServer origin([](const Request&) { return Response{.silence = 1h}; });
  auto proxy = std::make_unique<RunningProxy>();
  test_support::ChildProcess waiting({"curl", "-sS", "--max-time", "20", "-x", proxy->address(), origin.url("/")});
  test_support::ChildProcess tunnel(
      {"curl", "-sS", "--max-time", "20", "--proxytunnel", "-x", proxy->address(), origin.url("/t")});
  ASSERT_TRUE(origin_has_seen(origin, 2));
  EXPECT_EQ(proxy->server().active_sessions(), 2u);
  proxy.reset();  // stop() cancels both sessions and joins the io threads
  EXPECT_NE(waiting.wait_for_exit(5s).value_or(0), 0);
  EXPECT_NE(tunnel.wait_for_exit(5s).value_or(0), 0);
}

// A body that ends at the upstream's close reaches an HTTP/1.1 client chunked, and an HTTP/1.0
// client over a connection that is reset when the upstream's was: either way a body cut short
// is an error to the client, and a whole one is whole.
TEST(ProxyFraming, ABodyCutShortIsNeverACleanEnd) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
  const std::string body = pattern_bytes(0, 300'000);
  RunningProxy proxy;
  struct Case {
    ScriptedOrigin::End end;
    const char* http_version;
    bool whole;
  };
  for (const Case c :
       {Case{ScriptedOrigin::End::reset, "--http1.1", false}, Case{ScriptedOrigin::End::reset, "--http1.0", false},
        Case{ScriptedOrigin::End::close, "--http1.1", true}, Case{ScriptedOrigin::End::close, "--http1.0", true}}) {
    SCOPED_TRACE(std::string(c.http_version) + (c.whole ? " closed" : " reset"));
    ScriptedOrigin origin(head + body, c.end);
    auto result = proxy.curl({c.http_version, origin.url()});
    if (c.whole) {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_TRUE(result.out == body) << result.out.size();
    } else {
      EXPECT_NE(result.exit_code, 0) << result.out.size() << " bytes taken as the whole body";
    }
  }
}

// Transfer codings as HTTP/1.1 frames messages: a request whose codings do not end in chunked
// cannot be read and is refused at once; a response whose codings do not end in chunked runs to
// the connection's close, whatever its Content-Length says.
TEST(ProxyFraming, TransferCodingsThatDoNotEndInChunked) {
  OriginServer origin;
  RunningProxy proxy;
  struct Case {
    const char* transfer_encoding;
    const char* status;
  };
  for (const Case c : {Case{"chunked, identity", "400"}, Case{"xchunked", "400"}, Case{"gzip", "400"},
                       Case{"gzip, chunked", "200"}, Case{"Chunked", "200"}}) {
    SCOPED_TRACE(c.transfer_encoding);
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = test_support::raw_exchange(
        proxy.server().port(),
        "POST " + origin.url("/") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: " +
            c.transfer_encoding + "\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        10s);
    EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << reply;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }

  const std::string content = "twenty bytes of text";
  ScriptedOrigin coded("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\n" + content,
                       ScriptedOrigin::End::close);
  const std::string reply = test_support::raw_exchange(
      proxy.server().port(), "GET " + coded.url() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 10s);
  EXPECT_NE(reply.find("Transfer-Encoding: gzip, chunked\r\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\r\n14\r\n" + content + "\r\n0\r\n\r\n"), std::string::npos) << reply;
}

// A body that stalls is cut one idle period after the last byte moved, on the copying path and
// on the kernel path that moves large bodies alike, and a silent tunnel is closed after the same
// period.
TEST(ProxyFraming, AStalledBodyIsCutAfterOneIdlePeriod) {
  ProxyOptions options;
  options.idle_timeout = 2s;
  RunningProxy proxy(options);
  {
    ScriptedOrigin silent("", ScriptedOrigin::End::stall);
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = test_support::raw_exchange(
        proxy.server().port(), "CONNECT 127.0.0.1:" + std::to_string(silent.port()) + " HTTP/1.1\r\n\r\n", 10s);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 3s) << "a tunnel is closed after the same idle period";
  }
  for (const std::uint64_t announced : {std::uint64_t{200'000}, std::uint64_t{4'000'000}}) {
    SCOPED_TRACE(announced);
    ScriptedOrigin origin(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n" + pattern_bytes(0, 1000),
        ScriptedOrigin::End::stall);
    const auto start = std::chrono::steady_clock::now();
    auto result = proxy.curl({"--max-time", "10", origin.url()});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_NE(result.exit_code, 0);
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 3s) << "cut only after a second idle period";
  }
}

}  // namespace
}  // namespace lanyou::proxy
