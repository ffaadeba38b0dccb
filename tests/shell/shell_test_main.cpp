// The shell tests' entry: GTK and the skin start once, the exception sink is installed, then
// every test runs on this (the UI) thread. The desktop's folders point into a temporary folder
// first, so downloads land there and never in the user's own download folder.
#include "shell/Project1.h"
#include "shell/skin.h"
#include "tests/support/temp_dir.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time, without a display) needs no GTK.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // GLib reads the user's folders once, so they are set before anything asks for them.
  lanyou::test_support::TempDir desktop;
  desktop.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + (desktop.path() / "downloads").string() + "\"\n");
  g_setenv("XDG_CONFIG_HOME", (desktop.path() / "config").c_str(), TRUE);
  Gtk::Main kit(argc, argv);
  lanyou::shell::load_skin();
  lanyou::shell::TMyErrCls::install();
  return RUN_ALL_TESTS();
}
