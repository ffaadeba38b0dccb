// The companion service as a separate process, used through curl -x against a loopback origin:
// what it relays, how it answers bad input, and when it stops by itself.
// Start reading at the fixture; the heartbeat cases are at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "service/heartbeat.h"
#include "settings/app_paths.h"
#include "tests/companion/companion_process.h"
#include "tests/support/child_process.h"
#include "tests/support/command_line_cases.h"
#include "tests/support/origin_server.h"
#include "tests/support/raw_client.h"

namespace lanyou::companion {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::pattern_bytes;
using test_support::Request;
using test_support::Response;
using test_support::run_curl;

// A service that keeps running for the whole test: a long grace time, a fresh heartbeat.
class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_fresh_heartbeat(folder_);
    companion_ =
        std::make_unique<CompanionProcess>(folder_, test_support::EnvList{{"LANYOU_COMPANION_GRACE_SECONDS", "600"}});
    ASSERT_NE(companion_->port(), 0) << companion_->process().stderr_text();
  }
  void TearDown() override {
    // Bad input must never stop the service, and every line it logged is one failure.
    EXPECT_TRUE(companion_->process().running()) << companion_->process().stderr_text();
  }

  test_support::RunResult curl(std::vector<std::string> args) {
    args.insert(args.begin(), {"-x", companion_->proxy()});
    return run_curl(args);
  }

  test_support::TempDir folder_;
  std::unique_ptr<CompanionProcess> companion_;
};

TEST_F(CompanionTest, RelaysRequestsAndBodiesUnchanged) {
  const std::string upload = pattern_bytes(7, 700'000);  // long enough to be moved inside the kernel
  OriginServer origin([](const Request& request) {
    if (request.target == "/chunked")
      return Response{.body = pattern_bytes(0, 100'000), .chunked = true, .chunk_size = 999};
    if (request.target == "/echo") return Response{.body = request.body};
    return Response{.headers = {{"X-Origin", "yes"}}, .body = "hello"};
  });
  folder_.write("upload.bin", upload);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"get", {origin.url("/get?x=1")}, "hello"},
      {"post", {"--data-binary", "@" + (folder_.path() / "upload.bin").string(), origin.url("/echo")}, upload},
      {"chunked reply", {origin.url("/chunked")}, pattern_bytes(0, 100'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = curl(c.args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out.size(), c.body.size());
    EXPECT_TRUE(result.out == c.body);
  }

  const auto get = origin.requests().at(0);
  EXPECT_EQ(get.target, "/get?x=1");  // origin form towards the origin
  EXPECT_EQ(get.header("Host"), origin.authority());
  EXPECT_EQ(get.header("Proxy-Connection"), "");
  EXPECT_EQ(origin.requests().at(1).method, "POST");
}

TEST_F(CompanionTest, StreamsALargeBodyWithBoundedMemory) {
  constexpr std::uint64_t size = 256ull << 20;
  OriginServer origin([](const Request&) { return Response{.streamed_size = size}; });
  auto result = curl({"-o", "/dev/null", "-w", "%{size_download}", origin.url("/large")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, std::to_string(size));
  EXPECT_LT(companion_->peak_memory_kib(), 32 * 1024);
}

TEST_F(CompanionTest, TunnelsConnect) {
  OriginServer origin([](const Request&) { return Response{.body = "through the tunnel"}; });
  auto result = curl({"--proxytunnel", origin.url("/inside")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "through the tunnel");
  EXPECT_EQ(origin.requests().at(0).target, "/inside");
}

TEST_F(CompanionTest, KeepsConnectionsAliveOnBothSides) {
  OriginServer origin;
  auto result = curl({"-w", "%{num_connects}\n", "-o", "/dev/null", "-o", "/dev/null", "-o", "/dev/null",
                      origin.url("/1"), origin.url("/2"), origin.url("/3")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "1\n0\n0\n");   // curl opened one connection to the proxy
  EXPECT_EQ(origin.connections(), 1u);  // and the proxy one to the origin
  EXPECT_EQ(origin.requests().size(), 3u);
}

TEST_F(CompanionTest, AnswersBadInputClearly) {
  OriginServer origin([](const Request&) { return Response{.streamed_size = 1'000'000, .break_after = 5000}; });
  struct Case {
    const char* name;
    std::string raw_request;  // sent as is when set
    std::vector<std::string> curl_args;
    const char* expected;  // at the start of the raw answer, or curl's status code
  };
  const std::string refused = "http://" + test_support::unused_address() + "/";
  const std::vector<Case> cases = {
      {"malformed", "GARBAGE\r\n\r\n", {}, "HTTP/1.1 400"},
      {"origin form", "GET / HTTP/1.1\r\nHost: example\r\n\r\n", {}, "HTTP/1.1 400"},
      {"bad chunk size",
       "POST " + origin.url("/") + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       {},
       "HTTP/1.1 400"},
      {"refused upstream", "", {"-w", "%{http_code}", refused}, "502"},
      {"oversized header",
       "",
       {"-w", "%{http_code}", "-H", "X-Big: " + std::string(40'000, 'a'), origin.url("/")},
       "431"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.raw_request.empty()) {
      auto answer = test_support::raw_exchange(companion_->port(), c.raw_request);
      EXPECT_EQ(answer.rfind(c.expected, 0), 0u) << answer;
    } else {
      auto result = curl(c.curl_args);
      EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    }
  }
  auto refused_answer = curl({refused});
  EXPECT_NE(refused_answer.out.find("connection refused by 127.0.0.1:"), std::string::npos) << refused_answer.out;

  // An origin that breaks off mid-body: the client sees a failed transfer, not a complete one;
  // the service resets the client's connection, so no client can take the cut for an end.
  auto broken = curl({"-o", "/dev/null", origin.url("/broken")});
  EXPECT_EQ(broken.exit_code, 56) << broken.err;

  // After all of that the service still relays.
  OriginServer healthy;
  EXPECT_EQ(curl({healthy.url("/")}).out, "ok");
}

// The service's life without the browser: it stops once the grace time has passed and the
// heartbeat is missing, forged or stale, and keeps running while the heartbeat is fresh.
TEST(CompanionHeartbeat, StopsWhenTheBrowserIsGone) {
  const auto now = service::LocalUnixSeconds(service::local_now());
  const auto old = std::to_string(now - 100);
  struct Case {
    const char* name;
    std::function<void(const test_support::TempDir&)> prepare;
    bool keeps_running;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"missing", [](const test_support::TempDir&) {}, false, "no heartbeat"},
      {"forged",
       [&](const test_support::TempDir& f) { write_heartbeat_values(f, std::to_string(now), std::string(32, '0')); },
       false, "does not verify"},
      {"stale",
       [&](const test_support::TempDir& f) {
         write_heartbeat_values(f, old, service::DigestToHex(service::HeartbeatDigest(old)));
       },
       false, "older than 5 s"},
      {"fresh", write_fresh_heartbeat, true, ""},
  };
  std::vector<std::unique_ptr<test_support::TempDir>> folders;
  std::vector<std::unique_ptr<CompanionProcess>> services;
  for (const auto& c : cases) {  // all at once, so the whole table costs one grace time
    folders.push_back(std::make_unique<test_support::TempDir>());
    c.prepare(*folders.back());
    services.push_back(std::make_unique<CompanionProcess>(
        *folders.back(),
        test_support::EnvList{{"LANYOU_COMPANION_GRACE_SECONDS", "1"}, {"LANYOU_HEARTBEAT_MAX_AGE_SECONDS", "5"}}));
    ASSERT_NE(services.back()->port(), 0);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto& process = services[i]->process();
    auto status = process.wait_for_exit(cases[i].keeps_running ? 3s : 8s);
    if (cases[i].keeps_running) {
      EXPECT_FALSE(status.has_value());
      EXPECT_EQ(process.stderr_text(), "");
    } else {
      EXPECT_EQ(status, 0);
      const auto err = process.stderr_text();
      EXPECT_NE(err.find(cases[i].says), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
}

// A folder or a named pipe where the settings file belongs: the service starts at once, says so
// once, relays, and stops after its grace time as without a heartbeat.
TEST(CompanionHeartbeat, StartsWithAFolderOrAPipeAtTheSettingsPath) {
  const std::pair<const char*, void (*)(const std::filesystem::path&)> cases[] = {
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
  };
  OriginServer origin;
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    test_support::TempDir folder;
    make(folder.path() / settings::kSettingsFileName);
    CompanionProcess service(folder, test_support::EnvList{{"LANYOU_COMPANION_GRACE_SECONDS", "2"}});
    ASSERT_NE(service.port(), 0) << service.process().stderr_text();
    EXPECT_EQ(run_curl({"-x", service.proxy(), origin.url("/")}).out, "ok");
    EXPECT_EQ(service.process().wait_for_exit(10s), 0);
    const std::string err = service.process().stderr_text();
    EXPECT_NE(err.find("cannot be used"), std::string::npos) << err;
    EXPECT_NE(err.find("no heartbeat"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  }
}

TEST(CompanionEndpoint, RefusesToListenBeyondLoopback) {
  for (const char* endpoint : {"0.0.0.0:9999", "192.0.2.1:998", "localhost:998", "127.0.0.1"}) {
    SCOPED_TRACE(endpoint);
    auto result = test_support::run_process({LANYOU_COMPANION_BINARY}, 10s, {{"LANYOU_COMPANION", endpoint}});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("loopback"), std::string::npos) << result.err;
  }
}

// Help and version print and end at once without listening; anything else on the command line
// is refused with status 2 before the service starts.
TEST(CompanionCommandLine, HelpAndVersionPrintAndOtherArgumentsAreRefused) {
  // A port of the system's choosing, so that a copy that wrongly started would not take 998.
  test_support::expect_command_lines(LANYOU_COMPANION_BINARY,
                                     {
                                         {{"--help"}, 0, "Usage: redurereriraduduzavo", ""},
                                         {{"-h"}, 0, "Usage: redurereriraduduzavo", ""},
                                         {{"--version"}, 0, "redurereriraduduzavo 1.", ""},
                                         {{"--port=80"}, 2, "", "unknown option '--port=80'"},
                                         {{"127.0.0.1:8080"}, 2, "", "takes no arguments"},
                                     },
                                     {{"LANYOU_COMPANION", "127.0.0.1:0"}});
}

}  // namespace
}  // namespace lanyou::companion
