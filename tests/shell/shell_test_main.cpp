// The shell tests' entry: GTK and the skin start once, the exception sink is installed, then
// every test runs on this (the UI) thread.
#include "shell/Project1.h"
#include "shell/skin.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time, without a display) needs no GTK.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  Gtk::Main kit(argc, argv);
  lanyou::shell::LoadSkin();
  lanyou::shell::TMyErrCls::Install();
  return RUN_ALL_TESTS();
}
