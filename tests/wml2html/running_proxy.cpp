// Starting wml2html --proxy and reading the address it listens on. Start with RunningProxy.
#include "tests/wml2html/running_proxy.h"

#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

namespace lanyou::wml2html {

using namespace std::chrono_literals;

// The process starts here, once home_ exists, since its cache path points there. As home_ is
// declared before process_, it is also destroyed after it.
RunningProxy::RunningProxy(std::vector<std::string> extra_arguments, std::string listen) {
  std::vector<std::string> arguments = {LANYOU_WML2HTML, "--proxy", std::move(listen)};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  process_.emplace(arguments, test_support::EnvList{{"XDG_CACHE_HOME", home_.path().string()}});
}

std::string RunningProxy::address() {
  const std::regex listening("listening on ([0-9.]+):([0-9]+)");
  std::smatch found;
  std::string said;
  // The match holds iterators into said, so said must not change once a match is found; the loop
  // ends before reading again.
  for (auto waited = 0ms; waited < 10s && !std::regex_search(said, found, listening); waited += 20ms) {
    std::this_thread::sleep_for(20ms);
    said = process_->stderr_text();
  }
  // A timeout marks the test as failed but does not end it, so callers check for an empty address.
  EXPECT_FALSE(found.empty()) << said;
  return found.empty() ? std::string() : found[1].str() + ":" + found[2].str();
}

// SIGTERM lets the program shut down by itself and report an exit status.
std::optional<int> RunningProxy::stop() {
  process_->send_signal(SIGTERM);
  return process_->wait_for_exit(10s);
}

}  // namespace lanyou::wml2html
