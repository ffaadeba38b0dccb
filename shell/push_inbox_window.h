// The 工具 menu's "推送收件箱": the messages pushed to the browser (Service Indication and Service
// Loading), in the inbox's order, each opened in a new tab. Start with PushInboxWindow::show.
#pragma once

#include <functional>
#include <string>

#include "dialogs/list_window.h"
#include "wsp/push_listener.h"

namespace lanyou::shell {

class PushInboxWindow {
 public:
  // `listener`: the running push listener, or none when the setting leaves it off. `open_url`
  // opens an address in a new tab.
  PushInboxWindow(std::function<wsp::PushListener*()> listener, std::function<void(const std::string&)> open_url);

  // Fills the list anew and brings the window up over `parent`.
  void show(Gtk::Window& parent);
  void refresh();
  dialogs::ListWindow& window() { return window_; }

 private:
  std::function<wsp::PushListener*()> listener_;
  std::function<void(const std::string&)> open_url_;
  dialogs::ListWindow window_;
};

}  // namespace lanyou::shell
