// One browser per user's desktop session: the first start of the program registers a name on
// the session bus; every later start hands its address over to that one and ends, touching
// nothing. Start with BrowserInstance::run.
#pragma once

#include <gtkmm/application.h>

#include <functional>
#include <string>

namespace lanyou::shell {

class BrowserInstance {
 public:
  // The name on the session bus. Each user has a session bus of their own, so each user gets
  // their own browser.
  static constexpr const char* kApplicationId = "io.github.lanyou.Browser";

  // `open` runs in the first process, once for its own start and once for each later start, with
  // the address that start was given (empty when none; a file name as a "file://" address).
  explicit BrowserInstance(std::function<void(const std::string& url)> open);

  // In the first process: runs until its last window closes. In a later one: hands the command
  // line over and returns the first process's answer. An address longer than
  // web::kMostAddressBytes is refused with a message on standard error (status 1), in either.
  int run(int argc, char** argv);
  // Registers on the bus without running (so a test's own loop serves later starts). True when
  // this process is the first.
  bool register_first();

  const Glib::RefPtr<Gtk::Application>& application() const { return application_; }

 private:
  int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line);

  Glib::RefPtr<Gtk::Application> application_;
  std::function<void(const std::string&)> open_;
};

// The address a start of the program asks for: "" for none; a file that exists (relative to the
// folder the program was started in) as its "file://" address; anything else as given.
std::string address_argument(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line);

}  // namespace lanyou::shell
