// Loading the skin from the program's compiled-in resources.
// The resource bundle is generated at build time from resources/skin/ (see shell/CMakeLists.txt).
#include "shell/skin.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

extern "C" void lanyou_skin_register_resource(void);

namespace lanyou::shell {

void load_skin() {
  static const bool loaded = [] {
    lanyou_skin_register_resource();
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource("/org/lanyou/skin/lanyou.css");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    Gtk::Window::set_default_icon(Gdk::Pixbuf::create_from_resource("/org/lanyou/skin/lanyou.svg", 64, 64));
    return true;
  }();
  (void)loaded;
}

}  // namespace lanyou::shell
