// The update prompt TForm5 and UpdatePrompter, which runs the update check on a thread of its own
// and shows the prompt on the UI thread. Start with UpdatePrompter::start, then TForm5::update.
#pragma once

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace lanyou::dialogs {

// The download page the prompt opens: LANYOU_DOWNLOAD_URL when set, else the build setting.
std::string download_page_url();

// Opens the address in the desktop's default web browser without waiting for it. When
// LANYOU_OPEN_URL_COMMAND is set, that command runs instead, with the address as its one
// argument and no shell in between. Failures are not reported: the caller goes on regardless.
void open_url_in_browser(const std::string& url);

class TForm5 : public Gtk::Window {
 public:
  // download_url: the page to open; close_main_window: closes the main window, which ends the
  // program through its shutdown sequence.
  TForm5(std::string download_url, std::function<void()> close_main_window);

  // Stops the timer, opens the download page and closes the main window. Whichever of the
  // button, the timer and a close request comes first runs it; it never runs twice.
  void update();

  Gtk::Label Label1;
  Gtk::Button Button1;

 protected:
  void on_show() override;
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void FormShow();
  void Button1Click();
  bool Timer1Timer();
  bool FormCloseQuery();

  std::string download_url_;
  std::function<void()> close_main_window_;
  Gtk::Fixed layout_;
  sigc::connection Timer1;
  bool updated_ = false;
};

// Runs one update check per start beside the UI thread. When the check asks for an update, the
// prompt appears once, on the UI thread, beside the main window, which stays usable.
class UpdatePrompter {
 public:
  // Fetches the version page and says whether the prompt should show. It runs on the worker
  // thread and may wait as long as the server keeps the connection open, until a stop request.
  using Check = std::function<bool(std::stop_token)>;

  UpdatePrompter(Gtk::Window& main_window, std::function<void()> close_main_window);
  ~UpdatePrompter();
  UpdatePrompter(const UpdatePrompter&) = delete;
  UpdatePrompter& operator=(const UpdatePrompter&) = delete;

  // Starts the check on a detached thread. Nobody waits for it: ending the program ends it, and
  // so does the end of this object, which asks the check to stop.
  void start(Check check);

  // Emitted on the UI thread once the check has finished, with whether the prompt was shown.
  sigc::signal<void, bool>& signal_checked() { return checked_; }

  // The prompt once it shows, else null.
  TForm5* prompt() const { return prompt_.get(); }

 private:
  void on_checked(bool update_available);

  Gtk::Window& main_window_;
  std::function<void()> close_main_window_;
  std::unique_ptr<TForm5> prompt_;
  sigc::signal<void, bool> checked_;
  bool started_ = false;
  std::stop_source stop_;
  // The worker's way back to this object; the destructor clears it, so a check that ends after
  // the object is gone reaches nothing.
  std::shared_ptr<UpdatePrompter*> self_;
};

}  // namespace lanyou::dialogs
