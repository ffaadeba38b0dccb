// Helpers that every small window of the browser shares: placing a window, giving a widget its
// font and colour, and running a window modally over the main window. Start with run_modal.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <string>

namespace lanyou::dialogs {

// Font families of the interface. The Windows faces come first; fontconfig does not know them on
// Linux, so the CJK faces the project installs take over and every Chinese glyph has a font.
inline constexpr const char* kFontYaHei =
    "\"微软雅黑\", \"Microsoft YaHei\", \"Noto Sans CJK SC\", \"WenQuanYi Micro Hei\", sans-serif";
inline constexpr const char* kFontSimSun =
    "\"宋体\", \"SimSun\", \"Noto Serif CJK SC\", \"Noto Sans CJK SC\", \"WenQuanYi Micro Hei\", serif";
inline constexpr const char* kFontMsSansSerif =
    "\"MS Sans Serif\", \"Noto Sans CJK SC\", \"WenQuanYi Micro Hei\", sans-serif";

// Gives the window its size and its place on the screen (the place holds where the display
// server lets programs choose it, as X11 does).
void place_window(Gtk::Window& window, int left, int top, int width, int height);

// Applies CSS declarations ("color: blue;") to one widget and its inner nodes (not to its
// child widgets, nor to any other widget).
void set_looks(Gtk::Widget& widget, const std::string& declarations);

// Builds the CSS font declaration for a pixel size and one of the family lists above.
std::string font_css(int pixels, const char* families);

// Shows the window modally over its parent and returns once it has been hidden. The parent and
// every other window of the program take no input meanwhile.
void run_modal(Gtk::Window& window, Gtk::Window& parent);

// Makes the Esc key close the window, as its close box does.
void close_on_escape(Gtk::Window& window);

}  // namespace lanyou::dialogs
