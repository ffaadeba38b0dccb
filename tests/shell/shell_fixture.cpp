// The shell test fixture: the origin server, the window, and bounded waits on the main loop.
// Start with open_window.
#include "tests/shell/shell_fixture.h"

#include "service/routing.h"
#include "settings/app_paths.h"
#include "tests/support/ui_wait.h"
#include "tests/support/unique_name.h"
#include "web/ui_thread.h"

#include <glib.h>

namespace lanyou::shell::window_tests {

test_support::Response html_page(const std::string& title, const std::string& body) {
  test_support::Response response;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  response.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" +
                  body + "</body></html>";
  return response;
}

ShellTest::ShellTest() : server_([this](const test_support::Request& request) { return serve(request); }) {
  options_.watchdog = service::WatchdogConfig::from_environment();
  place_in_program_folder(options_, program_folder_.path());
  // The companion that start-up and the watchdog end and launch goes by a name of this test's
  // own, so they never end a process the test did not start.
  options_.watchdog.service_executable = test_support::unique_program_name(service::kServiceExecutableName);
  options_.resource_dir = LANYOU_TEST_RESOURCE_DIR;
  options_.ephemeral_web_data = true;
  options_.routed_sites = service::RoutedSitesPattern();
  // The start-up's update check stays on this machine: nothing listens on the discard port, so
  // the check ends at once without a prompt. Tests of the prompt point it elsewhere.
  options_.version_url = "http://127.0.0.1:9/vororovuzozud/version.php";
}

// The window goes first and its pending UI events are drained next, while the server, the options
// and the program folder still exist: members are destroyed only after this body ends.
ShellTest::~ShellTest() {
  form_.reset();
  web::drain_ui_events();
}

test_support::Response ShellTest::serve(const test_support::Request& request) {
  return html_page("page " + request.target);
}

// The options are handed over when the window is constructed, so a test changes options_ or the
// settings file before this call.
void ShellTest::open_window(const std::string& home) {
  options_.home_url = home;
  form_ = std::make_unique<TForm1>(options_);
  form_->show();
}

bool ShellTest::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test_support::run_ui_loop_until(done, timeout);
}

bool ShellTest::wait_until_loaded(const std::string& uri) {
  // The address box shows a blank page as an empty box.
  const std::string shown = uri == "about:blank" ? std::string() : uri;
  return wait_for([&] {
    TTabSheetEx* page = form_->active_page();
    return page && page->Browser->state().uri == uri && !page->Browser->state().loading &&
           ui().IEAddress1().get_entry()->get_text() == shown;
  });
}

bool ShellTest::load_in_active_tab(const std::function<void()>& trigger, const std::string& uri) {
  web::WebView& browser = *form_->active_page()->Browser;
  bool finished = false;
  sigc::connection watch =
      browser.signal_download_complete().connect([&] { finished = finished || browser.state().uri == uri; });
  trigger();
  const bool loaded = wait_for([&] { return finished; }) && wait_until_loaded(uri);
  watch.disconnect();
  return loaded;
}

// Leaves out the address box, which follows the active tab, so this also works for a tab in the
// background.
bool ShellTest::wait_until_tab_loaded(int index, const std::string& uri) {
  return wait_for([&] {
    TTabSheetEx* page = form_->page_at(index);
    return page && page->Browser->state().uri == uri && !page->Browser->state().loading;
  });
}

void ShellTest::send_key(guint keyval, guint modifiers) {
  GdkWindow* window = form_->get_window()->gobj();
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window)));
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    // GTK translates the hardware keycode and group when it matches shortcuts, so the keyval alone
    // may not be enough. The first keymap entry supplies both; if there is none, they stay zero.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyval, &keys,
                                          &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

std::string ShellTest::page_text() { return evaluate_in_page("document.body ? document.body.innerText : ''"); }

std::string ShellTest::evaluate_in_page(const std::string& script) {
  std::optional<std::string> text;
  bool done = false;
  form_->active_page()->Browser->evaluate_javascript(script, [&](std::optional<std::string> value) {
    text = std::move(value);
    done = true;
  });
  wait_for([&] { return done; }, 5s);
  return text.value_or("");
}

bool ShellTest::click_in_page(const std::string& selector) {
  // The script's own quoting: the selector goes in as a JSON-like string without quotes inside.
  const std::string where =
      evaluate_in_page("(() => { const e = document.querySelector('" + selector +
                       "'); if (!e) return ''; "
                       "const r = e.getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ' ' + "
                       "Math.round(r.top + r.height / 2); })()");
  int x = 0, y = 0;
  if (std::sscanf(where.c_str(), "%d %d", &x, &y) != 2) return false;
  int window_x = 0, window_y = 0;
  if (!form_->active_page()->Browser->widget().translate_coordinates(*form_, x, y, window_x, window_y)) return false;
  send_click(*form_, GDK_BUTTON_PRIMARY, window_x, window_y);
  return true;
}

std::vector<test_support::Request> ShellTest::requests_for(const std::string& target) const {
  std::vector<test_support::Request> found;
  for (auto& request : server_.requests()) {
    if (request.target == target) found.push_back(request);
  }
  return found;
}

}  // namespace lanyou::shell::window_tests
