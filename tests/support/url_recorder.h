// A stand-in for the desktop's web browser in tests: a small script, set as
// LANYOU_OPEN_URL_COMMAND, that appends every address it is started with to a file.
#pragma once

#include "tests/support/temp_dir.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <string>
#include <vector>

namespace lanyou::tests {

class UrlRecorder {
 public:
  UrlRecorder() {
    record_ = folder_.path() / "opened.txt";
    const auto script = folder_.write(
        "open-url", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
    g_chmod(script.c_str(), 0700);
    g_setenv("LANYOU_OPEN_URL_COMMAND", script.c_str(), TRUE);
  }
  ~UrlRecorder() { g_unsetenv("LANYOU_OPEN_URL_COMMAND"); }
  UrlRecorder(const UrlRecorder&) = delete;
  UrlRecorder& operator=(const UrlRecorder&) = delete;

  // Every address the command received so far, one per start.
  std::vector<std::string> Opened() const {
    std::vector<std::string> urls;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) urls.push_back(line);
    return urls;
  }

 private:
  test_support::TempDir folder_;
  std::filesystem::path record_;
};

}  // namespace lanyou::tests
