// The program entry: GTK start, the skin, the main window, the exception sink and the main loop.
// Start with ProgramEntry; it keeps the order in which the window and the sink are set up.
#include "shell/Project1.h"

#include "shell/fmMain.h"
#include "shell/skin.h"

#include <glib.h>
#include <glibmm/exceptionhandler.h>
#include <gtkmm/main.h>

#include <exception>

namespace lanyou::shell {

void TMyErrCls::Install() {
  static TMyErrCls sink;
  Glib::add_exception_handler(sigc::mem_fun(sink, &TMyErrCls::OnException));
}

void TMyErrCls::OnException() {
  try {
    throw;
  } catch (const Glib::Exception& error) {
    g_debug("dropped an error of a handler: %s", error.what().c_str());
  } catch (const std::exception& error) {
    g_debug("dropped an error of a handler: %s", error.what());
  } catch (...) {
    g_debug("dropped an unknown error of a handler");
  }
}

int ProgramEntry(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  LoadSkin();
  // The only argument read is an address to open instead of the home page.
  TForm1 form(FromEnvironment(argc > 1 ? argv[1] : ""));
  TMyErrCls::Install();
  form.signal_hide().connect([] { Gtk::Main::quit(); });
  Gtk::Main::run(form);
  return 0;
}

}  // namespace lanyou::shell
