// Tests of the update check as the browser runs it at start-up: a thread fetches a version page
// served on loopback, and the prompt shows (once, beside a usable main window) only when the
// reply names another version. Failures of every kind show nothing at all.
#include "service/update_check.h"
#include "dialogs/updateinfo.h"

#include "tests/support/ui_wait.h"
#include "tests/support/origin_server.h"
#include "tests/support/raw_client.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace lanyou::dialogs {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Response;

// The windows on screen besides the main window.
int other_visible_windows(Gtk::Window& main_window) {
  int count = 0;
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (window != &main_window && window->get_visible() && window->get_type_hint() != Gdk::WINDOW_TYPE_HINT_TOOLTIP) {
      ++count;
    }
  }
  return count;
}

// The start-up's part: a main window, the check started beside it.
class StartedCheck {
 public:
  explicit StartedCheck(const std::string& version_url) : version_url_("LANYOU_VERSION_URL", version_url) {
    main_window_.show();
    prompter_.signal_checked().connect([this](bool prompted) { checked_ = prompted; });
    prompter_.start([](std::stop_token stop) { return service::CheckForUpdate(stop); });
  }
  // Whether the prompt showed, once the check has finished; nothing while it still runs.
  std::optional<bool> wait(std::chrono::milliseconds limit = 10s) {
    test_support::run_ui_loop_until([this] { return checked_.has_value(); }, limit);
    return checked_;
  }

  test_support::ScopedEnv version_url_;
  Gtk::Window main_window_;
  int main_window_closes_ = 0;
  UpdatePrompter prompter_{main_window_, [this] { ++main_window_closes_; }};
  std::optional<bool> checked_;
};

Response Reply(std::string body, int status = 200) {
  Response response;
  response.status = status;
  response.headers = {{"Content-Type", "text/html"}};
  response.body = std::move(body);
  return response;
}

// The reply rules themselves are tested in tests/service; here one reply of each outcome shows
// that the check's answer reaches the prompt.
TEST(UpdateCheck, PromptsOnlyWhenTheVersionPageNamesAnotherVersion) {
  struct Case {
    const char* name;
    Response reply;
    bool prompt;
  };
  const Case cases[] = {
      {"own version", Reply("Ver:Beta 1.0.0"), false},
      {"newer version", Reply("Ver:Beta 1.0.1"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OriginServer server([&c](const test_support::Request&) { return c.reply; });
    StartedCheck check(server.url("/vororovuzozud/version.php"));
    ASSERT_EQ(check.wait(), c.prompt);
    EXPECT_EQ(other_visible_windows(check.main_window_), c.prompt ? 1 : 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/vororovuzozud/version.php");
    if (!c.prompt) continue;
    TForm5& prompt = *check.prompter_.prompt();
    EXPECT_EQ(prompt.get_title(), "岚柚浏览器提示");
    EXPECT_EQ(prompt.Label1.get_text(), "本软件已有更新，请立即更新本软件！ ");
    // The main window stays usable: the prompt neither is modal nor holds a grab.
    EXPECT_FALSE(prompt.get_modal());
    EXPECT_EQ(gtk_grab_get_current(), nullptr);
    EXPECT_EQ(check.main_window_closes_, 0);
  }
}

// A loopback listener whose queue is full and which never accepts: a connection to it is never
// established, so the client's connect time-out decides.
class FullListener {
 public:
  FullListener() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 0);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    for (int& filler : fillers_) {
      filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  ~FullListener() {
    for (int filler : fillers_) close(filler);
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  int fillers_[3] = {-1, -1, -1};
};

TEST(UpdateCheck, UnreachableHostsShowNothing) {
  {
    SCOPED_TRACE("refused connection");
    StartedCheck check("http://" + test_support::unused_address() + "/vororovuzozud/version.php");
    EXPECT_EQ(check.wait(), false);
    EXPECT_EQ(other_visible_windows(check.main_window_), 0);
  }
  {
    SCOPED_TRACE("host that accepts no connection");
    FullListener listener;
    StartedCheck check("http://127.0.0.1:" + std::to_string(listener.port()) + "/vororovuzozud/version.php");
    // The connect time-out (3 s) ends the attempt.
    EXPECT_EQ(check.wait(8s), false);
    EXPECT_EQ(other_visible_windows(check.main_window_), 0);
  }
}

TEST(UpdateCheck, AHostThatNeverAnswersLeavesTheBrowserAlone) {
  Response silent = Reply("Ver:Beta 1.0.1");
  silent.silence = 60s;
  OriginServer server([&silent](const test_support::Request&) { return silent; });
  StartedCheck check(server.url("/vororovuzozud/version.php"));
  // The check waits for the reply; the main loop goes on meanwhile and nothing shows.
  EXPECT_EQ(check.wait(4s), std::nullopt);
  EXPECT_EQ(other_visible_windows(check.main_window_), 0);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace lanyou::dialogs
