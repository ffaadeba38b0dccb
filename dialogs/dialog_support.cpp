// Helpers that every small window of the browser shares: placement, looks and the modal loop.
// Start with run_modal, which stands in for a modal ShowModal call of the toolkit.
#include "dialogs/dialog_support.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace lanyou::dialogs {

void place_window(Gtk::Window& window, int left, int top, int width, int height) {
  window.set_default_size(width, height);
  window.move(left, top);
}

void set_looks(Gtk::Widget& widget, const std::string& declarations) {
  auto provider = Gtk::CssProvider::create();
  // The universal selector reaches the widget's inner nodes too (the text node of a text view),
  // while a provider added to one style context reaches no other widget.
  provider->load_from_data("* { " + declarations + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string font_css(int pixels, const char* families) {
  return "font-size: " + std::to_string(pixels) + "px; font-family: " + families + ";";
}

void run_modal(Gtk::Window& window, Gtk::Window& parent) {
  window.set_transient_for(parent);
  window.set_modal(true);
  auto loop = Glib::MainLoop::create();
  auto hidden = window.signal_hide().connect([&loop] { loop->quit(); });
  window.show();
  // The window may have hidden itself while it was being shown.
  if (window.get_visible()) loop->run();
  hidden.disconnect();
}

void close_on_escape(Gtk::Window& window) {
  window.signal_key_press_event().connect(
      [&window](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        window.hide();
        return true;
      },
      false);
}

}  // namespace lanyou::dialogs
