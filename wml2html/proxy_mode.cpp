// wml2html --proxy: parses the listen address, starts the filtering proxy, and waits for a
// signal to stop it. Start with RunProxyMode.
#include "wml2html/proxy_mode.h"

#include "filter/filter_proxy.h"

#include <signal.h>

#include <boost/system/system_error.hpp>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace lanyou::wml2html {
namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

// The folder of this program as a file:// URL ending in "/".
std::string program_folder_url() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return "file://" + program.parent_path().string() + "/";
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  const auto colon = text.rfind(':');
  const bool bracketed = !text.empty() && text.front() == '[';
  if (colon == std::string_view::npos || (bracketed && text.find(']') > colon)) {
    if (const auto port = parse_port(text)) return ListenAddress{"127.0.0.1", *port};
    return std::nullopt;
  }
  std::string_view address = text.substr(0, colon);
  if (bracketed && address.back() == ']') address = address.substr(1, address.size() - 2);
  const auto port = parse_port(text.substr(colon + 1));
  if (address.empty() || !port) return std::nullopt;
  return ListenAddress{std::string(address), *port};
}

int RunProxyMode(std::string_view listen, std::string style_base) {
  const auto where = ParseListenAddress(listen);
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
  options.address = where->address;
  options.port = where->port;
  options.exe_path_url = style_base.empty() ? program_folder_url() : std::move(style_base);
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
  std::cerr << "wml2html: filtering proxy listening on " << where->address << ":" << proxy.port() << "\n";

  int received = 0;
  sigwait(&stop_signals, &received);
  proxy.stop();
  return 0;
}

}  // namespace lanyou::wml2html
