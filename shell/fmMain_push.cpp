// The push listener of the browser: started when the settings file's PushListen names an address
// (ADDR, or ADDR:PORT; the port defaults to 2948), off otherwise. WBXML messages are decoded by
// the same helper process as WBXML decks. Each new message is announced (see push_alerts.h).
#include "shell/fmMain.h"

#include "filter/push_decoder.h"
#include "settings/ini_file.h"
#include "text/host_port.h"

#include <glib.h>

#include <exception>

namespace lanyou::shell {

void TForm1::start_push_listener() {
  const std::string where = settings::IniFile(options_.settings_file).read(settings::kSettingSection, "PushListen", "");
  if (where.empty()) return;
  wsp::PushListenerOptions push;
  if (where.find(':') == std::string::npos) {
    push.address = where;
  } else if (const auto address = text::split_host_port(where)) {
    push.address = address->host;
    push.port = address->port;
  } else {
    g_debug("PushListen=%s is not ADDR[:PORT]; no push listener", where.c_str());
    return;
  }
  push.decode_wbxml = filter::push_decoder();
  push.log = [](std::string_view line) { g_debug("push: %.*s", static_cast<int>(line.size()), line.data()); };
  push_alerts_ = std::make_unique<PushAlerts>(
      *this, PushAlerts::Hooks{.tell = [this](const std::string& text) { StatusBar1.set_text(text); },
                               .open_url = [this](const std::string& url) { OpenTab(url); },
                               .mark_read =
                                   [this](std::uint64_t id) {
                                     if (push_) push_->mark_read(id);
                                   }});
  push.arrived = [alerts = push_alerts_.get()](const wsp::InboxEntry& entry) { alerts->arrived(entry); };
  auto listener = std::make_unique<wsp::PushListener>(std::move(push));
  try {
    listener->start();
  } catch (const std::exception& error) {
    g_debug("the push listener did not start: %s", error.what());
    return;
  }
  push_ = std::move(listener);
}

}  // namespace lanyou::shell
