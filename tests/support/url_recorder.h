// A stand-in for the desktop's web browser in tests: a small script, set as
// LANYOU_OPEN_URL_COMMAND, that appends every address it is started with to a file.
#pragma once

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lanyou::test_support {

class UrlRecorder {
 public:
  UrlRecorder() : record_(folder_.path() / "opened.txt"), command_("LANYOU_OPEN_URL_COMMAND", script()) {}
  UrlRecorder(const UrlRecorder&) = delete;
  UrlRecorder& operator=(const UrlRecorder&) = delete;

  // Every address the command received so far, one per start.
  std::vector<std::string> opened() const {
    std::vector<std::string> urls;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) urls.push_back(line);
    return urls;
  }

 private:
  // Writes the script that records its argument, and returns its path.
  std::string script() {
    const auto path = folder_.write("open-url", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }

  TempDir folder_;
  std::filesystem::path record_;
  ScopedEnv command_;
};

}  // namespace lanyou::test_support
