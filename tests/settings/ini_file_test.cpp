// Tests of the settings file on real files: the private-profile rules, the lock, atomic replacement
// and failed writes. Start at the WriteCases table.
#include "settings/ini_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lanyou::settings {
namespace {

// Runs IniFile on real files in a fresh temporary folder for each test. Two tables pair the text
// of a file with a call and with the text or value it must give; the other tests share one file
// between threads or processes, kill writers in mid-run, and hand over paths and names that must
// be refused. What counts is what is on disk afterwards, so most checks read the folder or the
// file back. kMissing marks a table row whose file is not created, which differs from a row whose
// file is empty.
constexpr const char* kMissing = "<missing>";

// One write call with the whole file before and after it. `after` is compared byte for byte, so
// line endings, blanks and the spelling of untouched names count.
struct WriteCase {
  const char* name;
  const char* before;  // kMissing: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

const WriteCase kWriteCases[] = {
    {"missing file is created", kMissing, "setting", "UAID", "3", "[setting]\nUAID=3\n"},
    {"lower-case key under upper-case section replaced in place", "[SETTING]\nuaid=1\nTIME=5\n", "setting", "UAID", "3",
     "[SETTING]\nuaid=3\nTIME=5\n"},
    {"blanks around the old value go, the key keeps its place", "[setting]\n  UAID = 06 \nTIME=5\n", "setting", "UAID",
     "6", "[setting]\nUAID=6\nTIME=5\n"},
    {"new key goes to the end of its section, before the blank line", "[setting]\nUAID=1\n\n[other]\nx=1\n", "setting",
     "TIME", "9", "[setting]\nUAID=1\nTIME=9\n\n[other]\nx=1\n"},
    {"missing section is appended, a missing last line break added", "; mine\n[other]\nx=1", "setting", "UAID", "2",
     "; mine\n[other]\nx=1\n[setting]\nUAID=2\n"},
    {"same key in another section and comments are left alone",
     "[other]\r\n; note\r\nUAID=7\r\n[setting]\r\nUAID=06\r\n", "setting", "UAID", "6",
     "[other]\r\n; note\r\nUAID=7\r\n[setting]\r\nUAID=6\r\n"},
    {"new lines follow the file's CRLF", "[setting]\r\nUAID=1\r\n", "setting", "TIMED", "ab",
     "[setting]\r\nUAID=1\r\nTIMED=ab\r\n"},
    {"a commented-out key is not the key", "[setting]\n;UAID=1\n", "setting", "UAID", "2",
     "[setting]\n;UAID=1\nUAID=2\n"},
    {"the first of two equal keys is replaced", "[setting]\nUAID=1\nuaid=2\n", "setting", "UAID", "5",
     "[setting]\nUAID=5\nuaid=2\n"},
    {"section header with blanks inside the brackets", "[ Setting ]\nUAID=1\n", "setting", "UAID", "4",
     "[ Setting ]\nUAID=4\n"},
    {"empty file", "", "setting", "TIME", "-3", "[setting]\nTIME=-3\n"},
    {"header as the last line, without a line break", "[setting]", "setting", "UAID", "1", "[setting]\nUAID=1\n"},
    {"a longer key with the same start is another key", "[setting]\nTIMED=ab\n", "setting", "TIME", "5",
     "[setting]\nTIMED=ab\nTIME=5\n"},
};

// A new folder for each row keeps a file from one case out of the next, which matters for rows
// that start without a file.
TEST(IniFileTest, WriteChangesOnlyTheKeyLine) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    const auto path = folder.path() / "settings.ini";
    // Converting to std::string compares the text, not the pointers. An empty `before` still
    // creates a file, so "empty file" and "missing file" are separate cases.
    if (std::string(c.before) != kMissing) folder.write("settings.ini", c.before);
    IniFile(path).write(c.section, c.key, c.value);
    EXPECT_EQ(folder.read("settings.ini"), c.after);
  }
}

// One read call on a given text. `expected` is "<default>" when the lookup must fail, because that
// is the fallback the test passes to read.
struct ReadCase {
  const char* name;
  const char* text;  // kMissing: no file
  const char* section;
  const char* key;
  const char* expected;
};

// Only the first '=' splits a line: `k= a = b ` reads as key k with value `a = b`, trimmed at the
// ends but not inside. Bytes above 0x7F must come back without conversion.
const ReadCase kReadCases[] = {
    {"missing file gives the default", kMissing, "setting", "UAID", "<default>"},
    {"missing section gives the default", "[other]\nUAID=3\n", "setting", "UAID", "<default>"},
    {"missing key gives the default", "[setting]\nTIME=3\n", "setting", "UAID", "<default>"},
    {"a line without '=' holds no key", "[setting]\nUAID\n", "setting", "UAID", "<default>"},
    {"a comment holds no key", "[setting]\n; UAID=3\n", "setting", "UAID", "<default>"},
    {"names match regardless of case, blanks dropped", "[SetTing]\r\n uaId =\t06 \r\n", "setting", "UAID", "06"},
    {"an empty value is a value", "[setting]\nUAID=\n", "setting", "UAID", ""},
    {"the key's own section wins", "[a]\nk=1\n[b]\nk=2\n", "b", "k", "2"},
    {"the value keeps inner blanks and '='", "[s]\nk= a = b \n", "s", "k", "a = b"},
    {"GBK bytes pass through", "[s]\nk=\xC0\xB6\xD3\xC8\n", "s", "k", "\xC0\xB6\xD3\xC8"},
};

TEST(IniFileTest, ReadFindsTheKeyOrGivesTheDefault) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    const auto path = folder.path() / "settings.ini";
    if (std::string(c.text) != kMissing) folder.write("settings.ini", c.text);
    // The fallback is a text that no row stores as a value, so `UAID=` giving an empty string can
    // be told from a key that was not found.
    EXPECT_EQ(IniFile(path).read(c.section, c.key, "<default>"), c.expected);
  }
}

// The threads share one IniFile. Because a write changes one line among many, a write based on an
// outdated copy of the file would drop keys that another thread had just added; such a key would
// read back as an empty string here.
TEST(IniFileTest, ThreadsWritingDifferentKeysLoseNothing) {
  test_support::TempDir folder;
  IniFile file(folder.path() / "settings.ini");
  constexpr int kThreads = 8;
  constexpr int kKeysPerThread = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&file, t] {
      for (int k = 0; k < kKeysPerThread; ++k) {
        // Keys and values are unique across threads: thread 3 with k = 7 writes K3_7=3007. A value
        // that ended up under another key would therefore show as well as a lost one.
        file.write("setting", "K" + std::to_string(t) + "_" + std::to_string(k), std::to_string(t * 1000 + k));
      }
    });
  }
  // The threads use `file` by reference and must have ended before the results are read and before
  // it is destroyed.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeysPerThread; ++k) {
      EXPECT_EQ(file.read("setting", "K" + std::to_string(t) + "_" + std::to_string(k), ""),
                std::to_string(t * 1000 + k));
    }
  }
}

// Replacing a file by a new one can change its mode and leave helper files behind; both are
// checked after several writes in a row.
TEST(IniFileTest, WriteReplacesTheFileAndLeavesNoTemporaryBehind) {
  test_support::TempDir folder;
  const auto path = folder.path() / "settings.ini";
  folder.write("settings.ini", "[setting]\nUAID=1\n");
  // The mode is set by hand so that the check below shows whether the replacement takes over the
  // mode of the file it replaces.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  IniFile file(path);
  for (int i = 0; i < 5; ++i) file.write("setting", "TIME", std::to_string(i));

  // The empty braces are a default-made directory_iterator, which is the end of the range.
  std::vector<std::filesystem::path> entries(std::filesystem::directory_iterator(folder.path()), {});
  // Directory order is unspecified. Sorted, settings.ini comes before settings.ini.lock, as the
  // shorter name is its prefix.
  std::sort(entries.begin(), entries.end());
  ASSERT_EQ(entries.size(), 2u) << "the settings file and the lock file beside it";
  EXPECT_EQ(entries[0], path);
  EXPECT_EQ(entries[1], folder.path() / "settings.ini.lock");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode and keeps the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The first write adds TIME at the end of the section and the next four replace it, so one line
  // with the last value, 4, remains.
  EXPECT_EQ(folder.read("settings.ini"), "[setting]\nUAID=1\nTIME=4\n");
}

// Runs `work` in a child process and returns its pid; the child ends with status 0 when `work`
// returned normally.
template <typename Work>
pid_t fork_child(Work work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    // No exception may leave the child: it would unwind into the child's copy of the test runner,
    // which would then carry on with the tests a second time. It becomes exit status 1 instead.
    try {
      work();
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  return pid;
}

// Collects the child and returns the raw waitpid status. It is 0 only for a normal end with status
// 0; a child ended by a signal gives another value.
int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Each child makes its own IniFile after the fork, so the writers share no memory and can be kept
// apart only through the file system.
TEST(IniFileTest, TwoProcessesWritingDifferentKeysLoseNothing) {
  test_support::TempDir folder;
  const auto path = folder.path() / "settings.ini";
  constexpr int kWrites = 150;
  std::vector<pid_t> writers;
  for (const char* prefix : {"A", "B"}) {
    writers.push_back(fork_child([&path, prefix] {
      IniFile file(path);
      for (int i = 0; i < kWrites; ++i) file.write("setting", prefix + std::to_string(i), std::to_string(i));
    }));
  }
  // Both writers must be done before the file is read; a status other than 0 means that a write
  // threw or the child died.
  for (pid_t writer : writers) EXPECT_EQ(wait_status(writer), 0);

  IniFile file(path);
  int lost = 0;
  for (const char* prefix : {"A", "B"}) {
    // The comparison is evaluated before the addition and counts as 1 when a value is wrong, so
    // 300 lookups give one number instead of up to 300 failures.
    for (int i = 0; i < kWrites; ++i) lost += file.read("setting", prefix + std::to_string(i), "") != std::to_string(i);
  }
  EXPECT_EQ(lost, 0);
}

TEST(IniFileTest, TheNextWriteRemovesWhatAKilledWriterLeft) {
  test_support::TempDir folder;
  const auto path = folder.path() / "settings.ini";
  // Files that writers of an earlier version left when they were killed.
  folder.write("settings.ini.tmp.4242.0", "[setting]\n");
  // One leftover has text and the other is empty; the final listing accepts neither.
  folder.write("settings.ini.tmp.4243.17", "");
  // The delay before the kill grows from 2 ms to 11.5 ms over the rounds, so the writers are
  // stopped at different points of their work.
  for (int round = 0; round < 20; ++round) {
    const pid_t writer = fork_child([&path] {
      // The loop has no end; the child stops only through SIGKILL. The long value makes each write
      // take longer, which raises the chance that the kill lands inside one.
      IniFile file(path);
      for (int i = 0;; ++i) file.write("setting", "HEARTBEAT", std::string(4096, 'x') + std::to_string(i));
    });
    ::usleep(static_cast<useconds_t>(2000 + round * 500));
    ::kill(writer, SIGKILL);
    // The status is not checked, since a killed child cannot report 0. The wait makes sure the
    // writer is gone before the next one, or the final write, touches the file.
    wait_status(writer);
  }

  // One ordinary write has to succeed after twenty killed writers, so a lock held by a dead
  // process must not block it.
  IniFile(path).write("setting", "UAID", "2");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The lock file stays beside the settings file; only the temporary files must be gone.
  EXPECT_EQ(names, (std::vector<std::string>{"settings.ini", "settings.ini.lock"}));
  EXPECT_EQ(IniFile(path).read("setting", "UAID", ""), "2");
}

TEST(IniFileTest, FailedWritesAreReportedAndChangeNothing) {
  test_support::TempDir folder;
  // A folder that cannot exist, because its parent is a regular file; this fails for root too.
  folder.write("plain", "x");
  IniFile under_a_file(folder.path() / "plain" / "settings.ini");
  EXPECT_THROW(under_a_file.write("setting", "UAID", "1"), std::system_error);
  EXPECT_EQ(under_a_file.read("setting", "UAID", "<default>"), "<default>");
}

// What may stand at the settings path instead of a file. A file whose mode forbids reading is
// no case here: the tests run as root, whom no mode keeps out; a link that loops is a file that
// cannot be opened even by root.
struct UnusableCase {
  const char* name;
  void (*make)(const std::filesystem::path&);
  const char* reason;  // in the message
  std::filesystem::file_type stays;
};

const UnusableCase kUnusableCases[] = {
    {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "a folder",
     std::filesystem::file_type::directory},
    {"named pipe without a writer", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
     "a named pipe", std::filesystem::file_type::fifo},
    {"link to a device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
     "a device", std::filesystem::file_type::symlink},
    {"link that loops", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p, p); },
     "many levels of symbolic links", std::filesystem::file_type::symlink},
};

// Each of them gives the defaults at once (a read that waited on the pipe would hang the test
// until ctest's deadline), a message saying why, and a write that throws and leaves it there.
TEST(IniFileTest, APathThatIsNoFileGivesTheDefaultsAndIsNeverWrittenOver) {
  for (const UnusableCase& c : kUnusableCases) {
    test_support::TempDir folder;
    const auto path = folder.path() / "settings.ini";
    c.make(path);
    IniFile file(path);
    const std::optional<std::string> problem = file.problem();
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_NE(problem->find(path.string()), std::string::npos) << c.name << ": " << *problem;
    EXPECT_NE(problem->find(c.reason), std::string::npos) << c.name << ": " << *problem;
    EXPECT_NE(problem->find("default settings"), std::string::npos) << c.name << ": " << *problem;
    EXPECT_EQ(file.read("setting", "UAID", "<default>"), "<default>") << c.name;
    EXPECT_EQ(file.read_keys("setting", {"TIME", "TIMED"}, "-"), (std::vector<std::string>{"-", "-"})) << c.name;
    EXPECT_THROW(file.write("setting", "UAID", "1"), std::system_error) << c.name;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.stays) << c.name;
  }
  test_support::TempDir folder;
  EXPECT_FALSE(IniFile(folder.path() / "missing.ini").problem().has_value());
  folder.write("plain.ini", "[setting]\nUAID=2\n");
  EXPECT_FALSE(IniFile(folder.path() / "plain.ini").problem().has_value());
}

// One bad value, one bad key and one bad section name. They raise invalid_argument, not the
// system_error of a failed write.
TEST(IniFileTest, TextThatCouldNotBeReadBackIsRefused) {
  test_support::TempDir folder;
  const auto path = folder.path() / "settings.ini";
  folder.write("settings.ini", "[setting]\nUAID=1\n");
  IniFile file(path);
  // Written as it is, this value would add a second line that reads as the header of a section
  // named evil.
  EXPECT_THROW(file.write("setting", "UAID", "1\n[evil]"), std::invalid_argument);
  // The line would be `A=B=1`, which reads back as key A with value `B=1`.
  EXPECT_THROW(file.write("setting", "A=B", "1"), std::invalid_argument);
  EXPECT_THROW(file.write("set]ting", "UAID", "1"), std::invalid_argument);
  EXPECT_EQ(folder.read("settings.ini"), "[setting]\nUAID=1\n");
}

}  // namespace
}  // namespace lanyou::settings
