// What the browser does when a push message arrives: it tells the user (a line in the status bar,
// and the desktop's notification when the window belongs to an application with an id), and for
// a Service Loading message whose action is execute-high it asks, naming the address, before it
// opens it. execute-low waits in the inbox unopened; cache, which asks to fetch the page quietly
// into a cache this browser does not fill ahead, is kept as execute-low. Start with
// PushAlerts::arrived.
#pragma once

#include <glibmm/dispatcher.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wsp/push_inbox.h"

namespace lanyou::shell {

class PushAlerts {
 public:
  struct Hooks {
    // Shows a line in the status bar.
    std::function<void(const std::string&)> tell;
    // Opens an address in a new tab.
    std::function<void(const std::string&)> open_url;
    // Marks an inbox entry read.
    std::function<void(std::uint64_t id)> mark_read;
  };

  PushAlerts(Gtk::Window& window, Hooks hooks);
  PushAlerts(const PushAlerts&) = delete;
  PushAlerts& operator=(const PushAlerts&) = delete;

  // A message the inbox took in; from any thread (the listener's). The user hears of it from
  // the main loop.
  void arrived(const wsp::InboxEntry& entry);

  // The line the status bar shows for a message.
  static std::string notice(const wsp::InboxEntry& entry);

 private:
  void announce(const wsp::InboxEntry& entry);
  void confirm_loading(const wsp::InboxEntry& entry);

  Gtk::Window& window_;
  Hooks hooks_;
  std::mutex mutex_;
  std::vector<wsp::InboxEntry> waiting_;  // arrived, not yet announced
  Glib::Dispatcher wake_;
  // The open question of an execute-high message, one at a time; a newer one replaces it.
  std::unique_ptr<Gtk::MessageDialog> question_;
};

}  // namespace lanyou::shell
