// wml2html: converts one WML page (a file, or standard input) to HTML on standard output.
// Start at main; each command-line option is one row of kOptions, and each mode one function.
#include "conversion/wml_converter.h"
#include "filter/page_policy.h"
#include "filter/served_page.h"
#include "runtime/page_nonce.h"
#include "wml2html/lint_mode.h"
#include "wml2html/gateway_mode.h"
#include "wml2html/proxy_mode.h"
#include "wml2html/read_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: wml2html [--style-base URL] [FILE | --runtime FILE | --proxy [ADDR:]PORT [--allow-from CIDR]... "
    "[--connect-ports PORTS] [--gateway HOST[:PORT] [--connectionless]] | --gateway HOST[:PORT] [--connectionless] "
    "[--raw] [--trace] URL | "
    "--lint [--json] FILE...]";

struct Settings {
  std::string style_base;
  std::optional<std::string> file;         // none: read standard input
  std::optional<std::string> proxy;        // [ADDR:]PORT to serve as a filtering proxy on
  std::vector<std::string> allow_from;     // as given, each one CIDR or a comma list
  std::vector<std::string> connect_ports;  // as given, each one port or a comma list
  bool runtime = false;                    // append the recovered deck and the page runtime
  std::optional<std::string> gateway;      // HOST[:PORT] of a WAP gateway to fetch FILE, a URL, through
  bool connectionless = false;             // with gateway: connectionless WSP
  bool raw = false;                        // with gateway: print the deck, not the converted page
  bool trace = false;                      // with gateway URL: each PDU to standard error
  bool help = false;
};

// A non-empty value_name also makes the parser take the next argument as the value. That value is
// a view of the argument's text, so apply copies what it keeps; being a plain function pointer, it
// can take a lambda only if that captures nothing.
struct Option {
  std::string_view name;
  std::string_view value_name;  // empty for an option without a value
  std::string_view description;
  void (*apply)(Settings& settings, std::string_view value);
};

constexpr Option kOptions[] = {
    {"--style-base", "URL",
     "prefix of style/main.css in the converted page (default: none, a relative link; with --proxy, "
     "the proxy's own address http://lanyou.invalid/, which it answers itself)",
     [](Settings& s, std::string_view value) { s.style_base = value; }},
    {"--runtime", "FILE",
     "convert FILE and append its deck, recovered as well-formed XML, with the page runtime that shows "
     "it card by card as a phone did: the page the filtering proxy serves, for offline use",
     [](Settings& s, std::string_view value) {
       // The file set here counts as the FILE, so a plain FILE after it is refused, and so is
       // --proxy beside it.
       s.runtime = true;
       s.file = std::string(value);
     }},
    {"--proxy", "[ADDR:]PORT",
     "run as a filtering HTTP proxy that converts WML pages for any web browser; ADDR defaults to "
     "127.0.0.1, so only this machine can use it. Any other address lets other machines reach it, and "
     "needs --allow-from: an open proxy lets anyone send traffic in your name",
     [](Settings& s, std::string_view value) { s.proxy = std::string(value); }},
    // Read by the lint mode itself (lint_mode.h), which takes over before these options are parsed.
    {"--lint", "FILE...",
     "check WML decks against WML 1.1-1.3 and the deck sizes phones accepted; prints file:line:column: "
     "severity: message [id] (--json: an array of objects); exit status 1 on an error, 2 on a file that "
     "cannot be read",
     [](Settings&, std::string_view) {}},
    {"--allow-from", "CIDR",
     "with --proxy: the network (192.168.1.0/24, 2001:db8::/32, or one address) whose machines may use "
     "the proxy besides this one; repeat it or give a comma list. Others are disconnected unanswered. "
     "Machines other than this one never reach this machine's own addresses (127.0.0.1, localhost, its "
     "interfaces) through the proxy, so services that listen only locally stay local",
     [](Settings& s, std::string_view value) { s.allow_from.emplace_back(value); }},
    {"--connect-ports", "PORTS",
     "with --proxy: ports besides 443 that HTTPS tunnels (CONNECT) may reach, as a comma list; tunnels to "
     "any other port are refused, so the proxy cannot carry mail or other services",
     [](Settings& s, std::string_view value) { s.connect_ports.emplace_back(value); }},
    {"--gateway", "HOST[:PORT]",
     "fetch the URL given in place of FILE through the WAP gateway at HOST over WSP (port 9201, or 9200 with "
     "--connectionless) and print it converted, with its deck and the page runtime, as the filtering proxy serves it; "
     "with --proxy: fetch every plain GET and POST through that gateway instead of over HTTP, as a phone did",
     [](Settings& s, std::string_view value) { s.gateway = std::string(value); }},
    {"--connectionless", "", "with --gateway: connectionless WSP instead of a session",
     [](Settings& s, std::string_view) { s.connectionless = true; }},
    {"--raw", "", "with --gateway: print the deck as WML text instead of converting it",
     [](Settings& s, std::string_view) { s.raw = true; }},
    {"--trace", "", "with --gateway URL: print one line for each WSP or WTP PDU sent or received to standard error",
     [](Settings& s, std::string_view) { s.trace = true; }},
    {"--help", "", "show this help", [](Settings& s, std::string_view) { s.help = true; }},
};

// Names must match whole: "--style-base=URL" finds nothing and is reported as unknown.
const Option* find_option(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Reads the arguments into settings; on a mistake writes one line to standard error.
std::optional<Settings> parse_arguments(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" is not an option but a FILE, which read_input takes as standard input.
    if (argument.size() > 1 && argument.front() == '-') {
      const Option* option = find_option(argument);
      if (!option) {
        std::cerr << "wml2html: unknown option " << argument << "\n" << kUsage << "\n";
        return std::nullopt;
      }
      std::string_view value;
      if (!option->value_name.empty()) {
        if (i + 1 >= argc) {
          std::cerr << "wml2html: " << argument << " needs a " << option->value_name << "\n";
          return std::nullopt;
        }
        // The next argument is taken whatever it looks like: in "--style-base --help", the text
        // "--help" becomes the prefix and no help is shown. Advancing i keeps the loop from
        // reading it again.
        value = argv[++i];
      }
      option->apply(settings, value);
    } else if (!settings.file) {
      settings.file = std::string(argument);
    } else {
      std::cerr << "wml2html: only one FILE may be given\n" << kUsage << "\n";
      return std::nullopt;
    }
  }
  return settings;
}

void print_help() {
  std::cout << kUsage << "\nConverts a WML page (FILE, or standard input) to HTML on standard output.\n";
  for (const Option& option : kOptions) {
    std::cout << "  " << option.name << (option.value_name.empty() ? "" : " ") << option.value_name << "\t"
              << option.description << "\n";
  }
}

int convert_mode(const Settings& settings) {
  const std::optional<std::string> document = lanyou::wml2html::read_input(settings.file);
  if (!document) return 1;
  std::string html;
  if (settings.runtime) {
    // The filtering proxy sends its pages with a charset and a content security policy in the
    // header; a file has none, so both come first, as meta elements, before any of the page's
    // own markup. The charset goes first: a browser looks for it only near the file's start.
    const std::string nonce = lanyou::runtime::make_page_nonce();
    const auto served = lanyou::filter::served_wml_page(*document, {.ExePathUrl = settings.style_base}, {}, nonce);
    html = "<meta charset=\"" + served.charset + "\">" +
           lanyou::filter::policy_meta_element(lanyou::filter::converted_page_policy(nonce)) + served.html;
  } else {
    html = lanyou::conversion::ConvertWmlPage(*document, settings.style_base).html;
  }
  std::cout.write(html.data(), static_cast<std::streamsize>(html.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}

// --gateway: the positional argument is the URL to fetch.
int gateway_mode(const Settings& settings) {
  if (!settings.file || settings.runtime || settings.proxy) {
    std::cerr << "wml2html: --gateway needs one URL, and no --runtime or --proxy\n" << kUsage << "\n";
    return 2;
  }
  return lanyou::wml2html::run_gateway_mode({.gateway = *settings.gateway,
                                             .url = *settings.file,
                                             .connectionless = settings.connectionless,
                                             .raw = settings.raw,
                                             .trace = settings.trace,
                                             .style_base = settings.style_base});
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (lanyou::wml2html::lint_requested(argc, argv)) return lanyou::wml2html::run_lint_mode(argc, argv);
  const std::optional<Settings> settings = parse_arguments(argc, argv);
  if (!settings) return 2;
  if (settings->help) {
    print_help();
    return 0;
  }
  if (settings->gateway && !settings->proxy) return gateway_mode(*settings);
  if (settings->trace) {
    std::cerr << "wml2html: --trace goes with --gateway URL\n" << kUsage << "\n";
    return 2;
  }
  if (settings->proxy && settings->file) {
    std::cerr << "wml2html: --proxy converts what passes through it and takes no FILE\n" << kUsage << "\n";
    return 2;
  }
  if (!settings->proxy && (!settings->allow_from.empty() || !settings->connect_ports.empty())) {
    std::cerr << "wml2html: --allow-from and --connect-ports go with --proxy\n" << kUsage << "\n";
    return 2;
  }
  if (settings->proxy) {
    if (settings->raw) {
      std::cerr << "wml2html: --raw goes with --gateway URL, not with --proxy\n" << kUsage << "\n";
      return 2;
    }
    if (settings->connectionless && !settings->gateway) {
      std::cerr << "wml2html: --connectionless goes with --gateway\n" << kUsage << "\n";
      return 2;
    }
    return lanyou::wml2html::run_proxy_mode({*settings->proxy, settings->style_base, settings->allow_from,
                                             settings->connect_ports, settings->gateway.value_or(""),
                                             settings->connectionless});
  }
  if (settings->connectionless || settings->raw) {
    std::cerr << "wml2html: --connectionless and --raw go with --gateway\n" << kUsage << "\n";
    return 2;
  }
  return convert_mode(*settings);
}
