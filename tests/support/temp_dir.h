// A temporary folder that lives as long as its owner, for tests that need real files.
// Construct one, use path(), and everything under it is removed when it goes out of scope.
#pragma once

#include <filesystem>
#include <string>

namespace lanyou::test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder (creating parent folders) and returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;
  // Reads a whole file below the folder; empty when it does not exist.
  std::string read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace lanyou::test_support
