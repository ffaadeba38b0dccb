// The shared web context: the resource scheme's path rules, and an http page styled from it.
#include "tests/shell/shell_fixture.h"

#include "settings/presets.h"

#include "web/web_context.h"

#include <optional>

namespace lanyou::shell::window_tests {
namespace {

// An empty result means refused or not found. The leading slash is optional. A path with ".." is
// refused even when it would lead back to a real file, as "/style/../style/main.css" would, and a
// folder such as "/style" does not count as a file.
TEST(ResolveResourcePath, StaysInsideTheResourceFolder) {
  const std::filesystem::path root = LANYOU_TEST_RESOURCE_DIR;
  const struct {
    const char* url_path;
    bool found;
  } cases[] = {
      {"/style/main.css", true},
      {"style/main.css", true},
      {"/style/../style/main.css", false},
      {"/../resources/style/main.css", false},
      {"/style/missing.css", false},
      {"/style", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!web::resolve_resource_path(root, c.url_path).empty(), c.found) << c.url_path;
  }
}

// The page comes over http while its style sheet is linked through lanyou-res, so the styles show
// up only if the engine lets an http page load from that scheme.
class ResourceSchemeTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request&) override {
    return html_page("styled",
                     "<link rel=\"stylesheet\" href=\"lanyou-res:///style/main.css\">"
                     "<form rol=\"wap_form\"><input id=\"go\" type=\"submit\" value=\"go\"></form>");
  }
};

TEST_F(ResourceSchemeTest, AnHttpPageLoadsTheProgramsStyleSheet) {
  open_window(server_.url("/styled"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/styled")));
  std::optional<std::string> width;
  bool answered = false;
  // Turns the asynchronous script call into a question with an answer: it clears the flag, asks,
  // and runs wait_for until the callback has stored the value. The result is false when no answer
  // came in time.
  const auto ask = [&] {
    answered = false;
    form_->active_page()->Browser->evaluate_javascript(
        "getComputedStyle(document.body).maxWidth + ' ' + "
        "getComputedStyle(document.getElementById('go')).textDecorationLine",
        [&](std::optional<std::string> value) {
          width = std::move(value);
          answered = true;
        });
    return wait_for([&] { return answered; });
  };
  // The tab presents the first preset's phone, whose screen the column takes.
  const std::string expected = std::to_string(settings::kPresets[0].screen_width) + "px underline";
  // Asks again until the values match, because the sheet's styles may not be in force at the first
  // question. A screen 240 wide would give "240px underline".
  ASSERT_TRUE(wait_for([&] { return ask() && width == expected; }, 10s)) << width.value_or("(no value)");
}

}  // namespace
}  // namespace lanyou::shell::window_tests
