// The 工具 menu's "WAP 网关流量": every WSP and WTP PDU between the browser and its WAP gateway,
// one row each (when, which way, the packet with its TID and flags, what it carries), growing as
// PDUs pass while the window is up. Start with GatewayTrafficWindow::show.
#pragma once

#include <glibmm/dispatcher.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/list_window.h"
#include "wsp/pdu_trace.h"

namespace lanyou::shell {

class GatewayTrafficWindow {
 public:
  // `trace`: the filtering proxy's trace, or none while there is no filter.
  explicit GatewayTrafficWindow(std::function<wsp::PduTrace*()> trace);
  ~GatewayTrafficWindow();
  GatewayTrafficWindow(const GatewayTrafficWindow&) = delete;
  GatewayTrafficWindow& operator=(const GatewayTrafficWindow&) = delete;

  // Fills the list anew, follows the trace from now on, and brings the window up over `parent`.
  void show(Gtk::Window& parent);
  void refresh();
  dialogs::ListWindow& window() { return window_; }
  // The rows shown, as set_rows last had them.
  const std::vector<dialogs::ListRow>& rows() const { return rows_; }

 private:
  std::function<wsp::PduTrace*()> trace_;
  dialogs::ListWindow window_;
  std::vector<dialogs::ListRow> rows_;
  // The trace followed and the subscription to it: PDUs arrive on the filter's threads, and the
  // dispatcher brings the refresh to the main loop, once for however many came meanwhile.
  wsp::PduTrace* followed_ = nullptr;
  std::uint64_t subscription_ = 0;
  std::atomic<bool> refresh_pending_{false};
  Glib::Dispatcher arrived_;
};

}  // namespace lanyou::shell
