// Entry point of the dialog tests: GTK needs a display, which the test script's Xvfb provides.
// Listing the tests works without one, so CTest can discover them anywhere.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "These tests need a display: run them under xvfb-run.\n");
    return 1;
  }
  Gtk::Main gtkmm(argc, argv);
  return RUN_ALL_TESTS();
}
