// Loading the skin from the program's compiled-in resources.
// The resource bundle is generated at build time from resources/skin/ (see shell/CMakeLists.txt).
#include "shell/skin.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

extern "C" void lanyou_skin_register_resource(void);

namespace lanyou::shell {

void load_skin() {
  static const bool loaded = [] {
    lanyou_skin_register_resource();
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource("/org/lanyou/skin/lanyou.css");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The window icon comes from the drawn PNG sizes: decoding them takes a few milliseconds,
    // where rendering the SVG would load the SVG library first and cost ten times as much at start.
    std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
    for (const char* size : {"16", "32", "48", "64"}) {
      icons.push_back(Gdk::Pixbuf::create_from_resource(std::string("/org/lanyou/skin/icon-") + size + ".png"));
    }
    Gtk::Window::set_default_icon_list(icons);
    return true;
  }();
  (void)loaded;
}

}  // namespace lanyou::shell
