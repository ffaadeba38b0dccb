// The browser's uniqueness over the session bus, with GTK's application object. Start with
// on_command_line: it runs in the first process for every start, its own included.
#include "shell/single_instance.h"

#include "web/web_address.h"

#include <giomm/file.h>
#include <glib.h>

namespace lanyou::shell {

std::string address_argument(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  int count = 0;
  char** arguments = command_line->get_arguments(count);
  std::string address = count > 1 && arguments[1] ? arguments[1] : "";
  g_strfreev(arguments);
  if (address.empty() || address.find("://") != std::string::npos) return address;
  // A file opened from the desktop or named relative to where the later start ran.
  const Glib::RefPtr<Gio::File> file = command_line->create_file_for_arg(address);
  if (file && file->query_exists()) return file->get_uri();
  return address;
}

BrowserInstance::BrowserInstance(std::function<void(const std::string& url)> open)
    : application_(Gtk::Application::create(kApplicationId, Gio::APPLICATION_HANDLES_COMMAND_LINE)),
      open_(std::move(open)) {
  application_->signal_command_line().connect(sigc::mem_fun(*this, &BrowserInstance::on_command_line), false);
}

int BrowserInstance::run(int argc, char** argv) {
  // Too long an address goes nowhere: not over the bus, and not into a tab.
  if (argc > 1 && argv[1] && web::is_too_long_address(argv[1])) {
    g_printerr("lanyou: %s\n", web::kTooLongAddressMessage);
    return 1;
  }
  return application_->run(argc, argv);
}

bool BrowserInstance::register_first() {
  try {
    return application_->register_application() && !application_->is_remote();
  } catch (const Glib::Error& error) {
    g_debug("the browser is not registered on the session bus: %s", error.what().c_str());
    return false;
  }
}

int BrowserInstance::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  // Any program on the bus can hand an address over, not only a start of this one.
  const std::string address = address_argument(command_line);
  if (web::is_too_long_address(address)) {
    command_line->printerr(std::string("lanyou: ") + web::kTooLongAddressMessage + "\n");
    return 1;
  }
  open_(address);
  return 0;
}

}  // namespace lanyou::shell
