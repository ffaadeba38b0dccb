// The shell test fixture: the origin server, the window, and bounded waits on the main loop.
// Start with open_window.
#include "tests/shell/shell_fixture.h"

#include "settings/app_paths.h"
#include "tests/support/ui_wait.h"
#include "web/ui_thread.h"

#include <glib.h>

namespace lanyou::shell::window_tests {

test_support::Response html_page(const std::string& title, const std::string& body) {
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
  options_.watchdog = service::WatchdogConfig::from_environment();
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
  web::drain_ui_events();
}

test_support::Response ShellTest::serve(const test_support::Request& request) {
  return html_page("page " + request.target);
}

void ShellTest::open_window(const std::string& home) {
  options_.home_url = home;
  form_ = std::make_unique<TForm1>(options_);
  form_->show();
}

bool ShellTest::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test_support::run_ui_loop_until(done, timeout);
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

namespace {

// The topmost window below `window` at x, y, as the X server would pick it for a click; x and y
// become that window's own coordinates.
GdkWindow* window_at(GdkWindow* window, double& x, double& y) {
  GList* children = gdk_window_get_children(window);
  for (GList* item = children; item; item = item->next) {
    auto* child = static_cast<GdkWindow*>(item->data);
    int left = 0, top = 0;
    gdk_window_get_position(child, &left, &top);
    if (!gdk_window_is_visible(child) || x < left || y < top || x >= left + gdk_window_get_width(child) ||
        y >= top + gdk_window_get_height(child)) {
      continue;
    }
    x -= left;
    y -= top;
    g_list_free(children);
    return window_at(child, x, y);
  }
  g_list_free(children);
  return window;
}

}  // namespace

void ShellTest::send_click(Gtk::Widget& widget, guint button, double x, double y, guint modifiers) {
  GdkWindow* window = window_at(widget.get_window()->gobj(), x, y);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = origin_x + x;
    event->button.y_root = origin_y + y;
    event->button.button = button;
    event->button.state = modifiers | (type == GDK_BUTTON_RELEASE ? (GDK_BUTTON1_MASK << (button - 1)) : 0);
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

std::string ShellTest::page_text() {
  std::optional<std::string> text;
  bool done = false;
  form_->active_page()->Browser->evaluate_javascript("document.body ? document.body.innerText : ''",
                                                    [&](std::optional<std::string> value) {
                                                      text = std::move(value);
                                                      done = true;
                                                    });
  wait_for([&] { return done; }, 5s);
  return text.value_or("");
}

std::vector<test_support::Request> ShellTest::requests_for(const std::string& target) const {
  std::vector<test_support::Request> found;
  for (auto& request : server_.requests()) {
    if (request.target == target) found.push_back(request);
  }
  return found;
}

}  // namespace lanyou::shell::window_tests
