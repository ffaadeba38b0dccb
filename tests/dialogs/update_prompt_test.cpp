// Tests of the update prompt TForm5: each way out runs `update` once, which opens the download
// page through the command in LANYOU_OPEN_URL_COMMAND and closes the main window.
#include "dialogs/updateinfo.h"

#include "tests/support/url_recorder.h"
#include "tests/support/ui_wait.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

namespace lanyou::dialogs {
namespace {

using namespace std::chrono_literals;
using test_support::run_ui_loop_for;
using test_support::run_ui_loop_until;

constexpr const char* kDownloadPage = "http://127.0.0.1:9/forum-76-1.html";

// Closes the prompt the way a window manager asks a window to close.
void request_close(Gtk::Window& window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

class UpdatePrompt : public ::testing::Test {
 protected:
  UpdatePrompt() : prompt_(kDownloadPage, [this] { ++main_window_closes_; }) {}

  test_support::UrlRecorder opened_;
  int main_window_closes_ = 0;
  TForm5 prompt_;
};

TEST_F(UpdatePrompt, LeftAloneUpdatesOnceAfterFiveSeconds) {
  prompt_.show();
  run_ui_loop_for(4000ms);
  EXPECT_EQ(main_window_closes_, 0);
  ASSERT_TRUE(run_ui_loop_until([&] { return main_window_closes_ > 0; }, 3000ms));
  ASSERT_TRUE(run_ui_loop_until([&] { return !opened_.opened().empty(); }));
  // Later ways out find the work done.
  prompt_.Button1.clicked();
  request_close(prompt_);
  run_ui_loop_for(300ms);
  EXPECT_EQ(main_window_closes_, 1);
  EXPECT_EQ(opened_.opened(), std::vector<std::string>{kDownloadPage});
}

TEST_F(UpdatePrompt, EachWayOutUpdatesOnce) {
  using Trigger = std::function<void(TForm5&)>;
  const std::pair<const char*, Trigger> ways_out[] = {
      {"button", [](TForm5& prompt) { prompt.Button1.clicked(); }},
      {"close request", [](TForm5& prompt) { request_close(prompt); }},
  };
  for (const auto& [name, trigger] : ways_out) {
    SCOPED_TRACE(name);
    test_support::UrlRecorder opened;
    int closes = 0;
    TForm5 prompt(kDownloadPage, [&closes] { ++closes; });
    prompt.show();
    run_ui_loop_for(100ms);
    trigger(prompt);
    ASSERT_TRUE(run_ui_loop_until([&] { return !opened.opened().empty(); }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opened.opened(), std::vector<std::string>{kDownloadPage});
  }
}

TEST(DownloadPage, EnvironmentOverridesTheBuildSetting) {
  {
    test_support::ScopedEnv download_url("LANYOU_DOWNLOAD_URL", "http://127.0.0.1:9/elsewhere");
    EXPECT_EQ(download_page_url(), "http://127.0.0.1:9/elsewhere");
  }
  EXPECT_NE(download_page_url(), "http://127.0.0.1:9/elsewhere");
}

}  // namespace
}  // namespace lanyou::dialogs
