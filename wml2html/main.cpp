// wml2html: converts one WML page (a file, or standard input) to HTML on standard output.
// Start at main; each command-line option is one row of kOptions, and each mode one function.
#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "runtime/runtime_elements.h"
#include "wml2html/gateway_mode.h"
#include "wml2html/proxy_mode.h"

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
    "usage: wml2html [--style-base URL] [FILE | --runtime FILE | --proxy [ADDR:]PORT | "
    "--gateway HOST[:PORT] [--connectionless] [--raw] URL]";

struct Settings {
  std::string style_base;
  std::optional<std::string> file;  // none: read standard input
  std::optional<std::string> proxy;  // [ADDR:]PORT to serve as a filtering proxy on
  bool runtime = false;  // append the recovered deck and the page runtime
  std::optional<std::string> gateway;  // HOST[:PORT] of a WAP gateway to fetch FILE, a URL, through
  bool connectionless = false;         // with gateway: connectionless WSP
  bool raw = false;                    // with gateway: print the deck, not the converted page
  bool help = false;
};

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
       s.runtime = true;
       s.file = std::string(value);
     }},
    {"--proxy", "[ADDR:]PORT",
     "run as a filtering HTTP proxy that converts WML pages for any web browser; ADDR defaults to "
     "127.0.0.1, and any address other than loopback lets other machines use the proxy too",
     [](Settings& s, std::string_view value) { s.proxy = std::string(value); }},
    {"--gateway", "HOST[:PORT]",
     "fetch the URL given in place of FILE through the WAP gateway at HOST over WSP (port 9201, or 9200 with "
     "--connectionless) and print it converted, with its deck and the page runtime, as the filtering proxy serves it",
     [](Settings& s, std::string_view value) { s.gateway = std::string(value); }},
    {"--connectionless", "", "with --gateway: connectionless WSP instead of a session",
     [](Settings& s, std::string_view) { s.connectionless = true; }},
    {"--raw", "", "with --gateway: print the deck as WML text instead of converting it",
     [](Settings& s, std::string_view) { s.raw = true; }},
    {"--help", "", "show this help", [](Settings& s, std::string_view) { s.help = true; }},
};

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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole content of the file, or of standard input for none or "-"; on failure one line on
// standard error and nothing.
std::optional<std::string> read_input(const std::optional<std::string>& file) {
  const bool from_stdin = !file || *file == "-";
  const std::string name = from_stdin ? "standard input" : *file;
  std::unique_ptr<std::FILE, FileCloser> opened;
  std::FILE* stream = stdin;
  if (!from_stdin) {
    opened.reset(std::fopen(file->c_str(), "rb"));
    stream = opened.get();
  }
  std::string content;
  if (stream) {
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) content.append(buffer, got);
  }
  if (!stream || std::ferror(stream)) {
    std::cerr << "wml2html: cannot read " << name << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  return content;
}

int convert_mode(const Settings& settings) {
  const std::optional<std::string> document = read_input(settings.file);
  if (!document) return 1;
  auto result = lanyou::conversion::ConvertWmlPage(*document, settings.style_base);
  if (settings.runtime) {
    if (auto deck = lanyou::deck::recover_deck(*document, result.PageCharset)) {
      result.html += lanyou::runtime::runtime_elements(*deck);
    }
  }
  std::cout.write(result.html.data(), static_cast<std::streamsize>(result.html.size()));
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
                                             .style_base = settings.style_base});
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::optional<Settings> settings = parse_arguments(argc, argv);
  if (!settings) return 2;
  if (settings->help) {
    print_help();
    return 0;
  }
  if (settings->gateway) return gateway_mode(*settings);
  if (settings->proxy && settings->file) {
    std::cerr << "wml2html: --proxy converts what passes through it and takes no FILE\n" << kUsage << "\n";
    return 2;
  }
  if (settings->proxy) return lanyou::wml2html::run_proxy_mode(*settings->proxy, settings->style_base);
  if (settings->connectionless || settings->raw) {
    std::cerr << "wml2html: --connectionless and --raw go with --gateway\n" << kUsage << "\n";
    return 2;
  }
  return convert_mode(*settings);
}
