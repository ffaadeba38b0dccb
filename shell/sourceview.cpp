// The page source window TForm2: a fixed-size, editable, wrapping text box in a resizable window.
// Start with FormShow, which fills the text box.
#include "shell/sourceview.h"

#include "dialogs/dialog_support.h"

namespace lanyou::shell {

using dialogs::font_css;
using dialogs::kFontMsSansSerif;

TForm2::TForm2(std::string page_source_text) : page_source_text_(std::move(page_source_text)) {
  set_title("源代码浏览");
  set_resizable(true);
  // A close box but no minimize or maximize box.
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  dialogs::place_window(*this, 311, 206, 979, 563);
  dialogs::close_on_escape(*this);
  dialogs::set_looks(*this, font_css(11, kFontMsSansSerif));

  // The text box keeps its size when the window is resized. Only a vertical scroll bar, so long
  // lines wrap at the box's width.
  memo_frame_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  memo_frame_.set_size_request(961, 529);
  memo_frame_.set_shadow_type(Gtk::SHADOW_IN);
  Memo1.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  Memo1.set_editable(true);
  dialogs::set_looks(Memo1, font_css(16, kFontMsSansSerif));
  memo_frame_.add(Memo1);
  layout_.put(memo_frame_, 0, 0);
  add(layout_);
  layout_.show_all();
}

void TForm2::execute(Gtk::Window& parent) { dialogs::run_modal(*this, parent); }

std::string TForm2::memo_text() { return Memo1.get_buffer()->get_text(true); }

void TForm2::on_show() {
  FormShow();
  Gtk::Window::on_show();
}

void TForm2::FormShow() { Memo1.get_buffer()->set_text(page_source_text_); }

}  // namespace lanyou::shell
