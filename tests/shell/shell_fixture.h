// The fixture of the shell tests: a loopback origin server and the real main window.
// Start with ShellTest::open_window; wait_for iterates the main loop with a time-out.
#pragma once

#include "shell/fmMain.h"
#include "tests/shell/pointer_events.h"
#include "tests/shell/window_probe.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lanyou::shell::window_tests {

using namespace std::chrono_literals;

// A page whose title and body are given.
test_support::Response html_page(const std::string& title, const std::string& body = "");

class ShellTest : public ::testing::Test {
 protected:
  ShellTest();
  ~ShellTest() override;

  // Answers every request; tests replace it before they open the window.
  virtual test_support::Response serve(const test_support::Request& request);

  // Creates and shows the window; its start-up opens `home` in the first tab.
  void open_window(const std::string& home);
  // Iterates the main loop until `done` holds, at most `timeout`.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);
  // Waits until the active tab has finished loading `uri` (and the shell has synchronised).
  bool wait_until_loaded(const std::string& uri);
  // Runs `trigger` (a navigation of the active tab's browser) and waits until the browser has
  // finished loading `uri` and the shell has synchronised. The browser may report the new
  // address before it reports itself loading, so this waits for the completed load itself.
  bool load_in_active_tab(const std::function<void()>& trigger, const std::string& uri);
  // Waits until tab `index` has loaded `uri`.
  bool wait_until_tab_loaded(int index, const std::string& uri);
  // Sends a real key press (and its release) to the window, as the keyboard would.
  void send_key(guint keyval, guint modifiers = 0);
  // The visible text of the active page (document.body.innerText), empty on failure.
  std::string page_text();
  // The value of `script` in the active page, as text; empty on failure.
  std::string evaluate_in_page(const std::string& script);
  // Clicks the middle of the element of the active page that `selector` finds, with a real
  // press and release of the primary button there, as the user's pointer would (a click that
  // the engine counts as the user's own). False when no such element is shown.
  bool click_in_page(const std::string& selector);
  // The window's widgets and event handlers.
  WindowProbe ui() { return WindowProbe(*form_); }
  // The requests the origin server received for `target`.
  std::vector<test_support::Request> requests_for(const std::string& target) const;

  // The program's folder of these tests: the settings file lives here, and the window launches
  // the companion service from here.
  test_support::TempDir program_folder_;
  StartupOptions options_;
  test_support::OriginServer server_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace lanyou::shell::window_tests
