// TTabSheetEx: one page of the tab strip, owning its browser view, its tab label, two flags and
// what the window shows of it while it is in front. Start with the public fields; the window
// (fmMain) creates, wires and closes these pages.
#pragma once

#include "web/web_view.h"

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lanyou::shell {

class TTabSheetEx {
 public:
  // Caption of a page from its creation until a synchronisation finds it active.
  static constexpr const char* kLoadingCaption = "载入中...";

  TTabSheetEx();
  // Disconnects the window's handlers before the browser goes.
  ~TTabSheetEx();
  TTabSheetEx(const TTabSheetEx&) = delete;
  TTabSheetEx& operator=(const TTabSheetEx&) = delete;

  // The widget that stands in the tab strip's page area, and the one that stands in its tab.
  Gtk::Box& page() { return page_; }
  Gtk::Widget& tab_label() { return label_box_; }

  std::string caption() const { return label_.get_text(); }
  void set_caption(const std::string& text) { label_.set_text(text); }

  // Places the browser in the page, filling it.
  void place(std::unique_ptr<web::WebView> browser);
  // Keeps a handler connection, to be cut when the page goes.
  void keep(sigc::connection connection) { wiring_.push_back(connection); }

  std::unique_ptr<web::WebView> Browser;
  // The deck inspector opened for this page, if any; it goes before the browser it reads.
  std::unique_ptr<Gtk::Window> Inspector;
  // The browser's last report on whether it can go forward.
  bool ForwardEnabled = false;
  // Whether the browser was loading at its last command-state report.
  bool IsBusy = false;

  // What the window shows of this page besides the view (whose zoom the view keeps itself):
  // the window writes it here when another page comes to the front and shows it again when
  // this one does.
  struct ShownState {
    // The address the user was typing for this page and where the cursor stood; none when the
    // box showed the page's own address.
    std::optional<std::string> typed_address;
    int cursor = 0;
    // The find bar's search, and whether the bar was open over this page.
    std::string find_text;
    bool finding = false;
    // The last status text the page reported.
    std::string status;
  };
  ShownState& shown_state() { return shown_state_; }

 private:
  Gtk::Box page_;
  Gtk::EventBox label_box_;
  Gtk::Label label_;
  std::vector<sigc::connection> wiring_;
  ShownState shown_state_;
};

}  // namespace lanyou::shell
