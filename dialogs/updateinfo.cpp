// The update prompt TForm5 and the thread that decides whether it shows.
// Start with UpdatePrompter::start; every way out of the prompt goes through TForm5::update.
#include "dialogs/updateinfo.h"

#include "lanyou/build_settings.h"
#include "dialogs/dialog_support.h"
#include "platform/process.h"
#include "settings/env_or.h"

#include <gio/gio.h>
#include <glib.h>

#include <exception>
#include <filesystem>
#include <thread>

namespace lanyou::dialogs {
namespace {

constexpr unsigned kPromptTimeoutMs = 5000;

// Starts a program without a shell and without waiting; it goes on on its own.
bool spawn_detached(const std::string& program, const std::string& argument) {
  try {
    platform::launch_detached({program, argument}, std::filesystem::current_path());
    return true;
  } catch (const std::exception& error) {
    g_debug("update: could not start %s: %s", program.c_str(), error.what());
    return false;
  }
}

}  // namespace

std::string download_page_url() { return settings::env_or("LANYOU_DOWNLOAD_URL", build_settings::kDownloadUrl); }

void open_url_in_browser(const std::string& url) {
  if (const std::string command = settings::env_or("LANYOU_OPEN_URL_COMMAND", ""); !command.empty()) {
    spawn_detached(command, url);
    return;
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return;
  g_debug("update: no default browser for %s: %s", url.c_str(), error->message);
  g_error_free(error);
  spawn_detached("xdg-open", url);
}

TForm5::TForm5(std::string download_url, std::function<void()> close_main_window)
    : download_url_(std::move(download_url)), close_main_window_(std::move(close_main_window)) {
  set_title("岚柚浏览器提示");
  set_resizable(true);
  set_deletable(false);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  place_window(*this, 555, 346, 415, 239);
  set_looks(*this, font_css(11, kFontMsSansSerif));

  Label1.set_text("本软件已有更新，请立即更新本软件！ ");
  Label1.set_xalign(0);
  Label1.set_size_request(225, 13);
  set_looks(Label1, font_css(13, kFontSimSun) + " color: red;");
  Button1.set_label("更  新");
  Button1.set_size_request(75, 25);
  layout_.put(Label1, 72, 56);
  layout_.put(Button1, 144, 128);
  add(layout_);
  layout_.show_all();

  Button1.signal_clicked().connect(sigc::mem_fun(*this, &TForm5::Button1Click));
}

void TForm5::update() {
  if (updated_) return;
  updated_ = true;
  Timer1.disconnect();
  // A browser that fails to start does not keep the program alive.
  open_url_in_browser(download_url_);
  close_main_window_();
}

void TForm5::on_show() {
  FormShow();
  Gtk::Window::on_show();
}

bool TForm5::on_delete_event(GdkEventAny*) { return FormCloseQuery(); }

void TForm5::FormShow() {
  if (updated_ || Timer1.connected()) return;
  Timer1 = Glib::signal_timeout().connect(sigc::mem_fun(*this, &TForm5::Timer1Timer), kPromptTimeoutMs);
}

void TForm5::Button1Click() { update(); }

bool TForm5::Timer1Timer() {
  update();
  return false;
}

bool TForm5::FormCloseQuery() {
  update();
  // The close goes ahead.
  return false;
}

UpdatePrompter::UpdatePrompter(Gtk::Window& main_window, std::function<void()> close_main_window)
    : main_window_(main_window),
      close_main_window_(std::move(close_main_window)),
      self_(std::make_shared<UpdatePrompter*>(this)) {}

UpdatePrompter::~UpdatePrompter() {
  stop_.request_stop();
  self_.reset();
}

void UpdatePrompter::start(Check check) {
  if (started_) return;
  started_ = true;
  std::weak_ptr<UpdatePrompter*> owner = self_;
  std::thread([check = std::move(check), owner, stop = stop_.get_token()] {
    bool update_available = false;
    try {
      update_available = check(stop);
    } catch (const std::exception& error) {
      g_debug("update: the check failed: %s", error.what());
    } catch (...) {
      g_debug("update: the check failed");
    }
    // Windows belong to the UI thread: an idle source hands the answer to the main loop. (An
    // invoke could run the call right here when the loop happens to be idle between runs.)
    Glib::signal_idle().connect_once([owner, update_available] {
      if (auto self = owner.lock()) (*self)->on_checked(update_available);
    });
  }).detach();
}

void UpdatePrompter::on_checked(bool update_available) {
  if (update_available && !prompt_) {
    prompt_ = std::make_unique<TForm5>(download_page_url(), close_main_window_);
    // The prompt stays above the main window but does not block it.
    prompt_->set_transient_for(main_window_);
    prompt_->show();
  }
  checked_.emit(update_available);
}

}  // namespace lanyou::dialogs
