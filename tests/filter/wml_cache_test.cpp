// Tests of the WML cache folder: the raw bytes are kept in an owner-only file, and the folder
// stays within its bound by removing the oldest files first.
#include "filter/wml_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

  std::uintmax_t block_size() const {
    struct stat info {};
    ::stat(root_.c_str(), &info);
    return static_cast<std::uintmax_t>(info.st_blksize);
  }

  // The cache files in a folder and the disk space they take.
  static std::pair<std::size_t, std::uintmax_t> files_and_usage(const fs::path& folder) {
    std::size_t files = 0;
    std::uintmax_t usage = 0;
    for (const auto& item : fs::directory_iterator(folder)) {
      if (item.path().extension() != ".htm") continue;
      struct stat info {};
      ::stat(item.path().c_str(), &info);
      ++files;
      usage += static_cast<std::uintmax_t>(info.st_blocks) * 512u;
    }
    return {files, usage};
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
  // Each small file takes one block of disk; the bound holds two and a half.
  const std::uintmax_t bound = block_size() * 5 / 2;
  std::vector<fs::path> stored;
  {
    WmlCache cache(folder, bound);
    for (int i = 0; i < 3; ++i)
      stored.push_back(*cache.store("http://a.example/p" + std::to_string(i), std::string(100, 'a')));
  }
  EXPECT_FALSE(fs::exists(stored[0]));
  EXPECT_TRUE(fs::exists(stored[1]));
  EXPECT_TRUE(fs::exists(stored[2]));

  // A later run learns what the folder already holds, oldest first, and keeps to the same bound.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(stored[1], now - std::chrono::hours(2));
  fs::last_write_time(stored[2], now - std::chrono::hours(1));
  WmlCache later(folder, bound);
  stored.push_back(*later.store("http://a.example/p3", std::string(100, 'b')));
  EXPECT_FALSE(fs::exists(stored[1]));
  EXPECT_TRUE(fs::exists(stored[2]));
  EXPECT_TRUE(fs::exists(stored[3]));
}

TEST_F(WmlCacheTest, EmptyPagesCountAndTheFileCountIsBounded) {
  const fs::path folder = root_ / "wml";
  {
    WmlCache by_bytes(folder, block_size() * 10);
    for (int i = 0; i < 300; ++i) by_bytes.store("http://a.example/empty", "");
  }
  EXPECT_EQ(files_and_usage(folder).first, 10u) << "every empty page takes a block";

  WmlCache by_files(folder, WmlCache::kDefaultMaxTotalBytes, 25);
  for (int i = 0; i < 300; ++i) by_files.store("http://a.example/small", "x");
  EXPECT_EQ(files_and_usage(folder).first, 25u);
}

// Two processes share one folder, as two browser windows of one user do: together they stay
// within the one bound.
TEST_F(WmlCacheTest, ProcessesSharingTheFolderStayWithinTheBound) {
  const fs::path folder = root_ / "wml";
  const std::uintmax_t bound = 64 * 10240;
  const std::string page(10000, 'w');
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      WmlCache cache(folder, bound);
      for (int i = 0; i < 200; ++i) cache.store("http://a.example/p" + std::to_string(i), page);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }
  const auto [files, usage] = files_and_usage(folder);
  EXPECT_LE(usage, bound);
  EXPECT_GE(usage, bound / 2) << files << " files: the bound was kept by removing too much";
}

// A page's raw bytes can be handed over for the cache's own thread to write, so the response
// does not wait for the disk; the path is known at once and the file is there soon after.
TEST_F(WmlCacheTest, WritesHandedOverPagesOnItsOwnThread) {
  std::vector<fs::path> paths;
  {
    WmlCache cache(root_ / "wml");
    for (int i = 0; i < 20; ++i) {
      const auto path = cache.store_later("http://a.example/deck.wml", "page " + std::to_string(i));
      ASSERT_TRUE(path);
      paths.push_back(*path);
    }
  }  // the cache writes what waits before it goes
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(read(paths[i]), "page " + std::to_string(i));
    EXPECT_EQ(paths[i].filename().string().rfind("deck-", 0), 0u) << paths[i];
  }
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
  if (saved) ::setenv("XDG_CACHE_HOME", saved_value.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace lanyou::filter
