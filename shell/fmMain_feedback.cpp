// What the window tells the user beyond the page itself: the load's progress, downloads, pages
// that explain a failed load, and addresses handed over by another start of the program.
// Start with show_load_error; the download reports are wired in wire_downloads.
#include "shell/fmMain.h"

#include "dialogs/updateinfo.h"
#include "filter/error_page.h"
#include "web/web_downloads.h"

#include <glibmm/convert.h>
#include <glib.h>

#include <algorithm>
#include <cmath>

namespace lanyou::shell {
namespace {

// The page that explains a failure of `kind`; kinds without a page of their own get the general
// one, with the engine's message in small print.
filter::PageError page_for(web::LoadFailure kind) {
  switch (kind) {
    case web::LoadFailure::refused: return filter::PageError::refused;
    case web::LoadFailure::unknown_host: return filter::PageError::unknown_host;
    case web::LoadFailure::timed_out: return filter::PageError::timed_out;
    case web::LoadFailure::reset: return filter::PageError::reset;
    case web::LoadFailure::certificate: return filter::PageError::certificate;
    case web::LoadFailure::web_process_ended: return filter::PageError::crashed;
    default: return filter::PageError::other;
  }
}

}  // namespace

void TForm1::show_load_error(TTabSheetEx& sheet, const web::WebView::LoadError& error) {
  filter::ErrorPageText text;
  text.url = error.uri;
  text.technical = error.message;
  text.style_base = web::WebContext::kResourceRootUrl;
  text.kind = page_for(error.kind);
  text.certificate_problem = error.certificate_problem;
  text.continue_url = error.continue_uri;
  sheet.Browser->show_page_for(error.uri, filter::error_page_html(text));
}

void TForm1::show_progress(const TTabSheetEx& sheet) {
  const web::WebView::State& state = sheet.Browser->state();
  if (state.loading) {
    LoadProgress.set_fraction(std::clamp(state.progress, 0.0, 1.0));
    LoadProgress.show();
  } else {
    LoadProgress.hide();
  }
}

void TForm1::show_active_address() {
  if (TTabSheetEx* sheet = active_page()) {
    show_tab(sheet);
    show_address(*sheet, sheet->Browser->state().uri);
    set_action_enabled("stop", sheet->IsBusy);
    show_progress(*sheet);
  }
}

bool TForm1::editing_address(const TTabSheetEx& sheet) const {
  const Gtk::Entry& entry = *const_cast<Gtk::ComboBoxText&>(IEAddress1).get_entry();
  return written_for_ == &sheet && entry.has_focus() && entry.get_text() != written_address_;
}

void TForm1::show_address(const TTabSheetEx& sheet, const std::string& uri) {
  // A load of the page the user is typing an address for reports late (its blank start among
  // them): the user's text stays. Another page in front shows its own address.
  if (editing_address(sheet)) return;
  written_address_ = uri == "about:blank" ? std::string() : uri;
  written_for_ = &sheet;
  Gtk::Entry& entry = *IEAddress1.get_entry();
  if (entry.get_text() != written_address_) entry.set_text(written_address_);
}

void TForm1::wire_downloads() {
  downloads_->signal_progress().connect([this](const std::string& name, double done) {
    StatusBar1.set_text("正在下载 " + name + "：" + std::to_string(static_cast<int>(std::lround(done * 100))) + "%");
  });
  downloads_->signal_finished().connect([this](const std::filesystem::path& path) {
    StatusBar1.set_text("已下载到 " + path.string());
    OpenDownloads.show();
  });
  downloads_->signal_failed().connect([this](const std::string& name, const std::string& reason) {
    StatusBar1.set_text("下载失败：" + (name.empty() ? std::string("文件") : name) + "（" + reason + "）");
  });
  OpenDownloads.signal_clicked().connect([] {
    // Through the desktop, as every other address the browser hands on.
    dialogs::open_url_in_browser(Glib::filename_to_uri(web::download_folder().string()));
  });
}

void TForm1::open_from_another_instance(const std::string& url) {
  OpenTab(url.empty() ? options_.home_url : url);
  present();
}

}  // namespace lanyou::shell
