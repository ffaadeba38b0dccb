// The find bar's widgets and how they drive the view's search. Start with the constructor.
#include "shell/find_bar.h"

#include <gdk/gdkkeysyms.h>

namespace lanyou::shell {

// Searches one view at a time: open binds the bar to a view and its match counts, the field and
// buttons act on that view, and close ends the search and lets go of it. The view is not owned and
// must still exist when close runs. While the bar is closed view_ is null, hence the test in each
// handler.
FindBar::FindBar() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4) {
  set_name("FindBar");
  set_halign(Gtk::ALIGN_FILL);
  set_valign(Gtk::ALIGN_END);
  Text.set_placeholder_text("在页面中查找");
  Text.set_width_chars(24);
  Previous.set_label("上一个");
  Next.set_label("下一个");
  Close.set_label("×");
  Close.set_tooltip_text("关闭查找栏 (Esc)");
  pack_start(Text, Gtk::PACK_SHRINK);
  pack_start(Previous, Gtk::PACK_SHRINK);
  pack_start(Next, Gtk::PACK_SHRINK);
  pack_start(Matches, Gtk::PACK_SHRINK);
  pack_end(Close, Gtk::PACK_SHRINK);

  Text.signal_changed().connect([this] {
    if (view_) view_->find(Text.get_text());
  });
  Text.signal_activate().connect([this] {
    if (view_) view_->find_next();
  });
  // Passing false runs this before the entry's own key handling, so returning true keeps the key
  // from it.
  Text.signal_key_press_event().connect([this](GdkEventKey* event) { return on_field_key(event); }, false);
  Next.signal_clicked().connect([this] {
    if (view_) view_->find_next();
  });
  Previous.signal_clicked().connect([this] {
    if (view_) view_->find_previous();
  });
  Close.signal_clicked().connect([this] { close(); });
  show_all_children();
  // The children are shown already; from here a show_all on the window leaves the bar hidden until
  // open.
  set_no_show_all(true);
  hide();
}

FindBar::~FindBar() { found_.disconnect(); }

void FindBar::open(web::WebView& view) {
  if (view_ != &view) {
    if (view_) view_->end_find();
    found_.disconnect();
    view_ = &view;
    found_ = view.signal_found().connect([this](unsigned count) { show_matches(count); });
    // Text kept from an earlier view is searched here at once, after connecting so its count is
    // heard.
    if (!Text.get_text().empty()) view.find(Text.get_text());
  }
  show();
  Text.grab_focus();
  Text.select_region(0, -1);
}

void FindBar::close(bool focus_page) {
  found_.disconnect();
  if (view_) {
    view_->end_find();
    if (focus_page) view_->widget().grab_focus();
  }
  view_ = nullptr;
  Matches.set_text("");
  hide();
}

void FindBar::show_matches(unsigned count) {
  // An empty field clears the count instead of reporting that nothing was found.
  if (Text.get_text().empty()) {
    Matches.set_text("");
  } else if (count == 0) {
    Matches.set_text("找不到");
  } else {
    Matches.set_text(std::to_string(count) + " 处匹配");
  }
}

bool FindBar::on_field_key(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) {
    close();
    return true;
  }
  if (event->keyval == GDK_KEY_Return && (event->state & GDK_SHIFT_MASK)) {
    if (view_) view_->find_previous();
    return true;
  }
  return false;
}

}  // namespace lanyou::shell
