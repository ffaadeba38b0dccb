// The places file across runs and against trouble: kept across stores, written from two stores
// at once, damaged, locked by another process, or written by a newer browser.
#include "profile/places.h"
#include "profile/places_writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace lanyou::profile {
namespace {

namespace fs = std::filesystem;

// Gives each test a places file of its own. The "lanyou" folder is not made here: prepare_places
// has to cope with its absence, and a test that writes the file by hand must create it first.
class PlacesFileTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder_.path() / "lanyou" / kPlacesFileName; }
  // The files beside the database whose names begin so.
  std::vector<fs::path> beside(const std::string& prefix) const {
    // Needs the folder to exist, as the iterator throws otherwise. The order of the results is
    // unspecified.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
  }
  test_support::TempDir folder_;
};

// First one store after another, then two stores on the same file, each writing from its own
// thread.
TEST_F(PlacesFileTest, WhatOneStoreWroteTheNextFindsAndTwoStoresWritingAtOnceLoseNothing) {
  {
    PlacesStore store(prepare_places(file()));
    store.write([](Places& places) { places.add_bookmark("Home", "http://wap.example/"); });
  }  // the store writes what is queued before it ends
  const PlacesLocation location = prepare_places(file());
  EXPECT_EQ(location.notice, "");
  EXPECT_FALSE(location.temporary);

  PlacesStore first(location), second(location);
  EXPECT_TRUE(first.read().is_bookmarked("http://wap.example/"));
  constexpr int kVisits = 200;
  std::thread other([&] {
    for (int i = 0; i < kVisits; ++i) {
      // The number is captured by value because the write is queued and may run after the loop has
      // moved on.
      second.write([i](Places& places) { places.record_visit("http://b.example/" + std::to_string(i), "", i); });
    }
    second.flush();
  });
  for (int i = 0; i < kVisits; ++i) {
    first.write([i](Places& places) { places.record_visit("http://a.example/" + std::to_string(i), "", i); });
  }
  // Both flushes and the join must come before the count; otherwise visits still queued would be
  // missed.
  first.flush();
  other.join();
  // The addresses all differ, so 2 * 200 visits make 400 entries. The limit of 10000 is there to
  // keep the search from cutting the list short.
  EXPECT_EQ(first.read().search_history("", 10000).size(), 2u * kVisits);
}

TEST_F(PlacesFileTest, ADamagedFileIsKeptAsideAndAFreshDatabaseTakesItsPlace) {
  fs::create_directories(file().parent_path());
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before prepare_places opens it.
  std::ofstream(file()) << std::string(8192, 'x');
  const PlacesLocation location = prepare_places(file());
  // The fresh database takes the original path, and only the damaged file gets a new name.
  EXPECT_EQ(location.uri, file().string());
  EXPECT_NE(location.notice.find("已损坏"), std::string::npos) << location.notice;
  const auto kept = beside(std::string(kPlacesFileName) + ".damaged-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(location.notice.find(kept[0].string()), std::string::npos) << location.notice;
  std::ifstream aside(kept[0]);
  // The old content must survive byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), std::string(8192, 'x'));

  Places places(location);
  places.add_bookmark("Home", "http://wap.example/");
  EXPECT_TRUE(places.is_bookmarked("http://wap.example/"));
}

TEST_F(PlacesFileTest, AFileAnotherProcessKeepsLockedIsLeftAloneForATemporaryOne) {
  { Places(prepare_places(file())).add_bookmark("Home", "http://wap.example/"); }
  // Two pipes order the processes: the child reports on ready that it holds the lock, and the
  // parent tells it on release to let go.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  // The bookmark's Places is already closed here, since an SQLite connection must not be carried
  // across a fork.
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The child ends with _exit, so it never runs the rest of the test or the exit handlers it
  // inherited.
  if (holder == 0) {
    // Another process that takes the database's write lock and holds it until told.
    Connection connection(file());
    connection.execute("BEGIN EXCLUSIVE");
    (void)!::write(ready[1], "x", 1);
    char byte;
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char byte;
  // Blocks until the lock is held; without this wait prepare_places could reach the file first and
  // find it free.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  const PlacesLocation location = prepare_places(file());
  (void)!::write(release[1], "x", 1);
  // Waiting for the child makes sure that the lock is gone before the original file is opened
  // again below.
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(location.temporary);
  EXPECT_NE(location.uri, file().string());
  EXPECT_NE(location.notice.find("无法使用"), std::string::npos) << location.notice;
  {
    PlacesStore store(location);
    // The temporary database starts empty; nothing is copied from the locked file.
    EXPECT_FALSE(store.read().is_bookmarked("http://wap.example/"));
  }
  EXPECT_FALSE(fs::exists(fs::path(location.uri).parent_path())) << "the temporary database goes with its store";
  EXPECT_TRUE(Places(prepare_places(file())).is_bookmarked("http://wap.example/")) << "the user's file is untouched";
  // A locked file must not be treated as a damaged one.
  EXPECT_TRUE(beside(std::string(kPlacesFileName) + ".damaged-").empty());
}

TEST_F(PlacesFileTest, AFileOfANewerBrowserIsLeftAsItIs) {
  {
    Places places(prepare_places(file()));
    places.add_bookmark("Home", "http://wap.example/");
  }
  {
    Connection connection(file());
    // One above the version this build knows, which is how a file from a newer browser looks.
    connection.execute("PRAGMA user_version = " + std::to_string(places_schema_version() + 1));
  }
  const PlacesLocation location = prepare_places(file());
  EXPECT_TRUE(location.temporary);
  EXPECT_NE(location.notice.find("更新版本"), std::string::npos) << location.notice;
  // Opened directly, because prepare_places would turn to a temporary database again.
  Connection connection(file());
  Statement version = connection.prepare("PRAGMA user_version");
  // The step moves to the result row; the column can be read only after it.
  version.step();
  EXPECT_EQ(version.integer(0), places_schema_version() + 1);
  // No store was opened on the temporary database, so nothing else removes its folder.
  fs::remove_all(fs::path(location.uri).parent_path());
}

}  // namespace
}  // namespace lanyou::profile
