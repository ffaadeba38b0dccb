// Tests of the WML cache folder: the raw bytes are kept in an owner-only file, and the folder
// stays within its bound by removing the oldest files first.
#include "filter/wml_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace lanyou::filter {
namespace {

namespace fs = std::filesystem;

class WmlCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lanyou-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
};

TEST_F(WmlCacheTest, KeepsTheRawBytesInAnOwnerOnlyFile) {
  WmlCache cache(root_ / "lanyou" / "wml");
  const std::string bytes("<?xml version=\"1.0\"?>\r\n<wml>\0\xB0\xA1</wml>", 34);

  const auto path = cache.store("http://wap.example/dir/index.wml?sid=1#top", bytes);

  ASSERT_TRUE(path);
  EXPECT_EQ(path->parent_path(), root_ / "lanyou" / "wml");
  EXPECT_EQ(path->extension(), ".htm");
  EXPECT_EQ(path->filename().string().rfind("index-", 0), 0u) << *path;
  EXPECT_EQ(read(*path), bytes);
  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path->parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const auto second = cache.store("http://wap.example/dir/index.wml?sid=1#top", "other");
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *path);
}

TEST_F(WmlCacheTest, RemovesTheOldestFilesPastItsBound) {
  const fs::path folder = root_ / "wml";
  std::vector<fs::path> stored;
  {
    WmlCache cache(folder, 250);
    for (int i = 0; i < 3; ++i) stored.push_back(*cache.store("http://a.example/p" + std::to_string(i), std::string(100, 'a')));
  }
  EXPECT_FALSE(fs::exists(stored[0]));
  EXPECT_TRUE(fs::exists(stored[1]));
  EXPECT_TRUE(fs::exists(stored[2]));

  // A later run learns what the folder already holds, oldest first, and keeps to the same bound.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(stored[1], now - std::chrono::hours(2));
  fs::last_write_time(stored[2], now - std::chrono::hours(1));
  WmlCache later(folder, 250);
  stored.push_back(*later.store("http://a.example/p3", std::string(100, 'b')));
  EXPECT_FALSE(fs::exists(stored[1]));
  EXPECT_TRUE(fs::exists(stored[2]));
  EXPECT_TRUE(fs::exists(stored[3]));
}

TEST_F(WmlCacheTest, AnUnwritableFolderGivesNoFile) {
  std::ofstream(root_ / "blocker") << "a file where the folder should be";
  WmlCache cache(root_ / "blocker" / "wml");
  EXPECT_FALSE(cache.store("http://a.example/", "x"));
}

TEST(WmlCacheFolder, FollowsXdgCacheHome) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string saved_value = saved ? saved : "";
  ::setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
  EXPECT_EQ(WmlCache::default_folder(), fs::path("/somewhere/cache/lanyou/wml"));
  ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  EXPECT_EQ(WmlCache::default_folder(), fs::path(std::getenv("HOME")) / ".cache/lanyou/wml");
  if (saved) ::setenv("XDG_CACHE_HOME", saved_value.c_str(), 1); else ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace lanyou::filter
