// Files dropped on the window: a drop over the page is the web view's own (the engine follows a
// dropped file's address, and a deck's "file:" address loads through the local-deck scheme); a
// drop anywhere else on the window (the address bar, the tab strip, the status row) opens the
// first dropped address in the page in front, as that address typed into the box would, unless a
// page's own drag brought it.
#include "shell/fmMain.h"

namespace lanyou::shell {

void TForm1::accept_dropped_files() {
  drag_dest_set({Gtk::TargetEntry("text/uri-list")}, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
  signal_drag_data_received().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int, const Gtk::SelectionData& data, guint, guint) {
        // A drag that starts in a page carries whatever address the page's script put in it:
        // opened here as if typed, it would take the tab to files no page of the web may reach.
        const Gtk::Widget* source = Gtk::Widget::drag_get_source_widget(context);
        if (source && web::is_web_view_widget(*source)) return;
        const std::vector<Glib::ustring> uris = data.get_uris();
        if (uris.empty()) return;
        IEAddress1.get_entry()->set_text(uris.front());
        go_to_typed_address();
      });
}

}  // namespace lanyou::shell
