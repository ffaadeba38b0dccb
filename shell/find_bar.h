// The find bar: a search field with next, previous, the number of matches and a close button,
// floating over the bottom of the page area so the window's layout never moves. Start with
// FindBar::open; the window hands it the active tab's view each time it opens.
#pragma once

#include "web/web_view.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

namespace lanyou::shell {

class FindBar : public Gtk::Box {
 public:
  FindBar();
  ~FindBar() override;

  // Shows the bar over `view`'s page with the field focused; a search already typed goes on.
  void open(web::WebView& view);
  // Ends the search and hides the bar; the page searched takes the focus back unless another
  // page is coming to the front.
  void close(bool focus_page = true);
  // The view whose page is searched, while the bar is open.
  web::WebView* view() const { return view_; }

  Gtk::Entry Text;
  Gtk::Button Previous;
  Gtk::Button Next;
  Gtk::Label Matches;
  Gtk::Button Close;

 private:
  void show_matches(unsigned count);
  bool on_field_key(GdkEventKey* event);

  web::WebView* view_ = nullptr;
  sigc::connection found_;
};

}  // namespace lanyou::shell
