// wml2html --proxy as a real process, for the proxy-mode tests. Start with RunningProxy.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <optional>
#include <string>
#include <vector>

namespace lanyou::wml2html {

// The real program in proxy mode on `listen` ([ADDR:]PORT), with its cache in a folder of its own.
class RunningProxy {
 public:
  explicit RunningProxy(std::vector<std::string> extra_arguments, std::string listen = "0");

  // "ADDR:PORT" once the program names the port the system chose on its standard error; empty
  // when it does not within a few seconds.
  std::string address();
  std::optional<int> stop();
  test_support::ChildProcess& process() { return *process_; }

 private:
  test_support::TempDir home_;
  std::optional<test_support::ChildProcess> process_;
};

}  // namespace lanyou::wml2html
