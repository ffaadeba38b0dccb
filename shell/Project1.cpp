// The program entry: GTK start, the skin, the main window, the exception sink and the main loop.
// Start with program_entry; it keeps the order in which the window and the sink are set up.
#include "shell/Project1.h"

#include "shell/fmMain.h"
#include "shell/single_instance.h"
#include "shell/skin.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <glibmm/exceptionhandler.h>

#include <exception>
#include <memory>

namespace lanyou::shell {

void TMyErrCls::install() {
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

namespace {

gboolean quit_cb(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int program_entry(int argc, char** argv) {
  // The first start of the program runs the browser; a later one only hands its address over
  // to it (BrowserInstance), so that start creates no window, writes nothing and starts nothing.
  std::unique_ptr<TForm1> form;
  BrowserInstance instance([&](const std::string& url) {
    if (form) {
      form->open_from_another_instance(url);
      return;
    }
    load_skin();
    // The only argument read is an address to open instead of the home page.
    form = std::make_unique<TForm1>(from_environment(url));
    TMyErrCls::install();
    instance.application()->add_window(*form);
    form->show();
  });
  // A desktop's logout or a terminal's kill (SIGTERM, SIGHUP, SIGINT) ends the browser as its last
  // window going would: the window goes, and what the browser keeps is written first.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(signal, quit_cb, instance.application()->gobj());
  }
  return instance.run(argc, argv);
}

}  // namespace lanyou::shell
