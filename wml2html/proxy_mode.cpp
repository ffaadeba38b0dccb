// wml2html --proxy: parses the listen address, starts the filtering proxy, and waits for a
// signal to stop it. Start with run_proxy_mode.
#include "wml2html/proxy_mode.h"

#include "filter/filter_proxy.h"
#include "text/host_port.h"
#include "wml2html/main_css.h"

#include <signal.h>

#include <boost/system/system_error.hpp>

#include <filesystem>
#include <iostream>
#include <mutex>

namespace lanyou::wml2html {
std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  // A port alone listens on loopback; port 0 lets the system choose.
  const bool port_only = text.find(':') == std::string_view::npos;
  return text::split_host_port(port_only ? "127.0.0.1:" + std::string(text) : std::string(text));
}

int run_proxy_mode(std::string_view listen, std::string style_base) {
  const auto where = parse_listen_address(listen);
  if (!where) {
    std::cerr << "wml2html: --proxy needs [ADDR:]PORT, not " << listen << "\n";
    return 2;
  }

  // The signals that end the proxy are blocked before any thread starts, so every thread
  // inherits the block and sigwait below is the one place that receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto log_mutex = std::make_shared<std::mutex>();
  filter::FilterProxyOptions options;
  options.address = where->host;
  options.port = where->port;
  // The proxy serves the runtime's scripts itself, and by default the style sheet too, under a
  // name only it can answer for.
  options.exe_path_url = style_base.empty() ? std::string(filter::kOwnResourceBase) : std::move(style_base);
  options.runtime_script_base = filter::kOwnResourceBase;
  options.own_resources = filter::own_runtime_scripts();
  options.own_resources.push_back({"style/main.css", "text/css; charset=utf-8", std::string(kMainStyleSheet), ""});
  options.log = [log_mutex](std::string_view line) {
    std::lock_guard lock(*log_mutex);
    std::cerr << "wml2html: " << line << "\n";
  };
  filter::FilterProxy proxy(std::move(options));
  try {
    proxy.start();
  } catch (const boost::system::system_error& error) {
    std::cerr << "wml2html: cannot listen on " << listen << ": " << error.code().message() << "\n";
    return 1;
  }
  std::cerr << "wml2html: filtering proxy listening on " << where->host << ":" << proxy.port() << "\n";

  int received = 0;
  sigwait(&stop_signals, &received);
  proxy.stop();
  return 0;
}

}  // namespace lanyou::wml2html
