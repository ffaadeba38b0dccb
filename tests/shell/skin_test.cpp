// The skin paints light backgrounds whatever the desktop's theme, so its texts must stay dark
// on them under a dark theme too: the window's texts are compared under Adwaita and
// Adwaita-dark.
#include "tests/shell/shell_fixture.h"

#include <gtkmm/settings.h>

#include <map>

namespace lanyou::shell::window_tests {
namespace {

// The first label inside `widget` (itself when it is one).
Gtk::Label* label_in(Gtk::Widget& widget) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) return label;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Label* label = label_in(*child)) return label;
    }
  }
  return nullptr;
}

double luminance(const Gdk::RGBA& colour) {
  return 0.2126 * colour.get_red() + 0.7152 * colour.get_green() + 0.0722 * colour.get_blue();
}

class SkinTest : public ShellTest {
 protected:
  ~SkinTest() override { use_dark_theme(false); }

  static void use_dark_theme(bool dark) {
    auto settings = Gtk::Settings::get_default();
    settings->property_gtk_theme_name() = "Adwaita";
    settings->property_gtk_application_prefer_dark_theme() = dark;
  }

  // The text colour of each part of the window that shows text, under the theme in force.
  std::map<std::string, Gdk::RGBA> text_colours() {
    std::map<std::string, Gtk::Widget*> parts{
        {"address box", ui().IEAddress1().get_child()},
        {"menu bar", label_in(ui().MenuBrowser())},
        {"menu item", label_in(ui().N6())},
        {"button", label_in(ui().BtnBack())},
        {"tab caption", label_in(form_->page_at(0)->tab_label())},
        {"status bar", &ui().StatusBar1()},
    };
    std::map<std::string, Gdk::RGBA> colours;
    for (const auto& [name, widget] : parts) {
      EXPECT_NE(widget, nullptr) << name;
      if (widget) colours[name] = widget->get_style_context()->get_color(widget->get_state_flags());
    }
    return colours;
  }
};

TEST_F(SkinTest, TextsStayDarkOnTheSkinsLightColoursUnderADarkTheme) {
  open_window(server_.url("/page"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/page")));
  use_dark_theme(false);
  const auto light = text_colours();
  use_dark_theme(true);
  wait_for([] { return false; }, 100ms);
  const auto dark = text_colours();
  for (const auto& [name, colour] : dark) {
    EXPECT_LT(luminance(colour), 0.4) << name << " is " << colour.to_string() << " under Adwaita-dark";
    EXPECT_EQ(colour.to_string(), light.at(name).to_string()) << name;
  }
}

}  // namespace
}  // namespace lanyou::shell::window_tests
