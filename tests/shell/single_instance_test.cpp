// One browser per session, with two real processes on the test's private session bus: this test
// is the first browser, and a real `lanyou URL` started beside it hands URL over and ends; too
// long an address is refused there and by the first browser alike.
#include "tests/shell/shell_fixture.h"

#include "shell/single_instance.h"
#include "tests/support/child_process.h"

#include <sys/stat.h>

#include <filesystem>

namespace lanyou::shell::window_tests {
namespace {

namespace fs = std::filesystem;

// What a later start could have written beside the program: its settings file (the heartbeat).
std::string settings_file_state(const fs::path& program) {
  struct stat info {};
  const fs::path file = program.parent_path() / "vuzuzuvevavuziza.ini";
  if (stat(file.c_str(), &info) != 0) return "absent";
  return std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

class SingleInstanceTest : public ShellTest {};

TEST_F(SingleInstanceTest, ALaterStartOpensItsAddressInANewTabOfTheFirst) {
  open_window(server_.url("/first"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/first")));
  BrowserInstance instance([this](const std::string& url) { form_->open_from_another_instance(url); });
  ASSERT_TRUE(instance.register_first()) << "this test is the session's first browser";

  const fs::path program = LANYOU_TEST_BROWSER;
  const std::string before = settings_file_state(program);
  // A deck named by its path, as the desktop's "open with" does: it opens converted, from disk.
  const fs::path deck = program_folder_.write("decks/deck.wml", "<wml><card><p>From disk</p></card></wml>");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string opens;
  } cases[] = {
      {"an address", {server_.url("/handed-over")}, server_.url("/handed-over")},
      {"no address", {}, server_.url("/first")},
      {"a deck on disk", {deck.string()}, "lanyou-deck://" + deck.string()},
  };
  int tabs = form_->page_count();
  for (const auto& c : cases) {
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // Were it to start on its own instead of handing over, it would end the companion of this
    // test's name alone.
    test_support::ChildProcess later(argv, {{"LANYOU_COMPANION_EXECUTABLE", options_.watchdog.service_executable}});
    std::optional<int> status;
    // The first browser answers over the bus from this loop while the later start waits.
    ASSERT_TRUE(wait_for([&] { return (status = later.wait_for_exit(0ms)).has_value(); }, 20s)) << c.name;
    EXPECT_EQ(*status, 0) << c.name << ": " << later.stderr_text();
    EXPECT_EQ(form_->page_count(), ++tabs) << c.name;
    EXPECT_TRUE(wait_until_tab_loaded(tabs - 1, c.opens)) << c.name;
    EXPECT_EQ(form_->active_index(), tabs - 1) << c.name;
  }
  EXPECT_EQ(evaluate_in_page("document.querySelector('.wml-card') ? 'card' : 'raw'"), "card") << "the deck on disk";
  EXPECT_EQ(settings_file_state(program), before) << "the later starts wrote no heartbeat";
}

TEST_F(SingleInstanceTest, AnAddressLongerThanTheBoundIsRefusedAtTheHandOver) {
  open_window(server_.url("/first"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/first")));
  BrowserInstance instance([this](const std::string& url) { form_->open_from_another_instance(url); });
  ASSERT_TRUE(instance.register_first()) << "this test is the session's first browser";

  // Longer than the bound, and still short enough for one argument of a program.
  const std::string too_long = server_.url("/long?") + std::string(web::kMostAddressBytes, 'a');
  const fs::path program = LANYOU_TEST_BROWSER;
  const struct {
    const char* name;
    std::vector<std::string> argv;
    // What the refusal looks like to the caller.
    int status;
    const char* said;
  } cases[] = {
      // `lanyou URL` refuses before it reaches the bus.
      {"a later start", {program.string(), too_long}, 1, "网址太长"},
      // Any program can call the first browser over the bus itself; the browser refuses then.
      {"a call over the bus",
       {"gdbus", "call", "--session", "--dest", BrowserInstance::kApplicationId, "--object-path",
        "/io/github/lanyou/Browser", "--method", "org.gtk.Application.CommandLine", "'/io/github/lanyou/Caller'",
        "[b'lanyou', b'" + too_long + "']", "@a{sv} {}"},
       0,
       "(1,)"},
  };
  for (const auto& c : cases) {
    test_support::ChildProcess caller(c.argv, {{"LANYOU_COMPANION_EXECUTABLE", options_.watchdog.service_executable}});
    std::optional<int> status;
    ASSERT_TRUE(wait_for([&] { return (status = caller.wait_for_exit(0ms)).has_value(); }, 20s)) << c.name;
    EXPECT_EQ(*status, c.status) << c.name << ": " << caller.stderr_text();
    EXPECT_NE((caller.stdout_text() + caller.stderr_text()).find(c.said), std::string::npos)
        << c.name << ": " << caller.stdout_text() << caller.stderr_text();
    EXPECT_EQ(form_->page_count(), 1) << c.name << ": no tab opened";
  }
  EXPECT_TRUE(requests_for("/long?" + std::string(web::kMostAddressBytes, 'a')).empty());
}

}  // namespace
}  // namespace lanyou::shell::window_tests
