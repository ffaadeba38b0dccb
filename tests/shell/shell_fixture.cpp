// The shell test fixture: the origin server, the window, and bounded waits on the main loop.
// Start with open_window.
#include "tests/shell/shell_fixture.h"

#include "settings/app_paths.h"
#include "tests/support/ui_wait.h"
#include "web/ui_thread.h"

#include <glib.h>

namespace lanyou::shell::window_tests {

test_support::Response HtmlPage(const std::string& title, const std::string& body) {
  test_support::Response response;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  response.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                  "</title></head><body>" + body + "</body></html>";
  return response;
}

ShellTest::ShellTest()
    : server_([this](const test_support::Request& request) { return serve(request); }) {
  options_.exe_dir = program_folder_.path();
  options_.settings_file = program_folder_.path() / settings::kSettingsFileName;
  options_.watchdog = service::WatchdogConfig::FromEnvironment();
  options_.watchdog.service_dir = options_.exe_dir;
  options_.watchdog.settings_file = options_.settings_file;
  options_.resource_dir = LANYOU_TEST_RESOURCE_DIR;
  options_.ephemeral_web_data = true;
  // The start-up's update check stays on this machine: nothing listens on the discard port, so
  // the check ends at once without a prompt. Tests of the prompt point it elsewhere.
  g_setenv("LANYOU_VERSION_URL", "http://127.0.0.1:9/vororovuzozud/version.php", TRUE);
}

ShellTest::~ShellTest() {
  form_.reset();
  web::DrainUiEvents();
}

test_support::Response ShellTest::serve(const test_support::Request& request) {
  return HtmlPage("page " + request.target);
}

void ShellTest::open_window(const std::string& home) {
  options_.home_url = home;
  form_ = std::make_unique<TForm1>(options_);
  form_->show();
}

bool ShellTest::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test_support::RunUiLoopUntil(done, timeout);
}

bool ShellTest::wait_until_loaded(const std::string& uri) {
  return wait_for([&] {
    TTabSheetEx* page = form_->active_page();
    return page && page->Browser->state().uri == uri && !page->Browser->state().loading &&
           form_->IEAddress1.get_entry()->get_text() == uri;
  });
}

bool ShellTest::load_in_active_tab(const std::function<void()>& trigger, const std::string& uri) {
  web::WebView& browser = *form_->active_page()->Browser;
  bool finished = false;
  sigc::connection watch = browser.signal_download_complete().connect(
      [&] { finished = finished || browser.state().uri == uri; });
  trigger();
  const bool loaded = wait_for([&] { return finished; }) && wait_until_loaded(uri);
  watch.disconnect();
  return loaded;
}

bool ShellTest::wait_until_tab_loaded(int index, const std::string& uri) {
  return wait_for([&] {
    TTabSheetEx* page = form_->page_at(index);
    return page && page->Browser->state().uri == uri && !page->Browser->state().loading;
  });
}

std::vector<test_support::Request> ShellTest::requests_for(const std::string& target) const {
  std::vector<test_support::Request> found;
  for (auto& request : server_.requests()) {
    if (request.target == target) found.push_back(request);
  }
  return found;
}

}  // namespace lanyou::shell::window_tests
