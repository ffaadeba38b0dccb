// The about dialog TForm4: logo, paragraph and credit line on a fixed layout.
// Start with FormShow, which sizes the paragraph and fills it.
#include "dialogs/about.h"

#include "lanyou/build_settings.h"
#include "dialogs/dialog_support.h"

#include <gdkmm/pixbuf.h>
#include <gio/gio.h>

// The compiled resources are C code.
extern "C" {
#include "dialogs/about_resources.h"
}

namespace lanyou::dialogs {
namespace {

// The designed width of the dialog; the paragraph is 40 pixels narrower.
constexpr int kDesignedWidth = 618;

constexpr const char* kAboutPieces[] = {
    "        岚柚浏览器由ZENOVIK团队开发，ZENOVIK成立于2008年，一直致",
    "力于为网友提供电脑上WAP网服务,经过三年多的发展，ZENOVIK得到了",
    "网友的一致肯定，已经成为网友浏览WAP网站的首选。在长远的未来，我们",
    "将以用户需求为出发点，努力为网友提供更好、更快、更安全的无线服务。",
};

Glib::RefPtr<Gdk::Pixbuf> load_logo() {
  // The logo is compiled into the program, so it can never be missing at run time.
  GBytes* bytes = g_resource_lookup_data(lanyou_about_get_resource(), "/lanyou/about/logo.png",
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  g_assert(bytes != nullptr && "Bug: the about logo is missing from the compiled resources");
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return Glib::wrap(pixbuf);
}

}  // namespace

TForm4::TForm4() {
  set_title("关于岚柚浏览器 ZENOVIK");
  set_resizable(true);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  place_window(*this, 294, 253, kDesignedWidth, 424);
  close_on_escape(*this);
  set_looks(*this, font_css(11, kFontMsSansSerif));

  Image1.set(load_logo());
  Image1.set_size_request(209, 65);
  aboutlanyou.set_line_wrap(true);
  aboutlanyou.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  aboutlanyou.set_xalign(0);
  aboutlanyou.set_yalign(0);
  aboutlanyou.set_size_request(577, 129);
  set_looks(aboutlanyou, font_css(12, kFontSimSun) + " color: blue;");
  Label1.set_text(std::string("Powered by ") + build_settings::kMakerDomain + "  ");
  Label1.set_xalign(0);
  Label1.set_size_request(129, 11);

  layout_.put(Image1, 168, 24);
  layout_.put(aboutlanyou, 8, 120);
  layout_.put(Label1, 464, 368);
  add(layout_);
  layout_.show_all();
}

void TForm4::execute(Gtk::Window& parent) { run_modal(*this, parent); }

std::string TForm4::about_text() {
  std::string text;
  for (const char* piece : kAboutPieces) text += piece;
  return text + "\r\n";
}

void TForm4::on_show() {
  FormShow();
  Gtk::Window::on_show();
}

void TForm4::FormShow() {
  // The paragraph keeps this width whatever size the user gives the window, and wraps within it.
  aboutlanyou.set_size_request(kDesignedWidth - 40, 129);
  aboutlanyou.set_text(about_text());
}

}  // namespace lanyou::dialogs
