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

// The kind of failure that an engine's error message names; the message itself goes in small
// print, so an unknown wording still explains itself.
filter::PageError kind_of(const std::string& message) {
  const std::string text = Glib::ustring(message).lowercase();
  if (text.find("refused") != std::string::npos) return filter::PageError::refused;
  if (text.find("resolve") != std::string::npos || text.find("not found") != std::string::npos) {
    return filter::PageError::unknown_host;
  }
  if (text.find("timed out") != std::string::npos || text.find("timeout") != std::string::npos) {
    return filter::PageError::timed_out;
  }
  if (text.find("reset") != std::string::npos) return filter::PageError::reset;
  return filter::PageError::other;
}

}  // namespace

void TForm1::show_load_error(TTabSheetEx& sheet, const web::WebView::LoadError& error) {
  filter::ErrorPageText text;
  text.url = error.uri;
  text.technical = error.message;
  text.style_base = web::WebContext::kResourceRootUrl;
  if (error.web_process_ended) {
    text.kind = filter::PageError::crashed;
  } else if (!error.certificate_problem.empty()) {
    text.kind = filter::PageError::certificate;
    text.certificate_problem = error.certificate_problem;
    text.continue_url = error.continue_uri;
  } else {
    text.kind = kind_of(error.message);
  }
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
    IEAddress1.get_entry()->set_text(sheet->Browser->state().uri);
    BtnStop.set_sensitive(sheet->IsBusy);
    show_progress(*sheet);
  }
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
