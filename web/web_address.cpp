// Reading typed text as an address. Start with read_typed_address; has_scheme decides whether
// "name:" begins a scheme or a host with its port.
#include "web/web_address.h"

#include <cctype>
#include <glib.h>

#include <filesystem>

namespace lanyou::web {
namespace {

std::string_view trim_blanks(std::string_view text) {
  const auto is_blank = [](unsigned char c) { return c <= 0x20 || c == 0x7f; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A scheme is a letter, then letters, digits, "+", "-" or "."; what follows its colon is no
// port number. So "about:blank" and "http://x" have one, "localhost:8080/a" and
// "127.0.0.1:8080" do not.
bool has_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = text[i];
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  const std::string_view rest = text.substr(colon + 1);
  const auto digits = rest.find_first_not_of("0123456789");
  const bool port_follows =
      digits != 0 && (digits == std::string_view::npos || rest[digits] == '/' ||
                      rest[digits] == '?' || rest[digits] == '#');
  return !port_follows;
}

}  // namespace

TypedAddress read_typed_address(std::string_view text) {
  if (is_too_long_address(text)) return {TypedAddress::Kind::too_long, {}};
  const std::string_view address = trim_blanks(text);
  if (address.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(address, error)) {
    // An absolute folder path already starts with the slash that ends "file://".
    const std::string path(address);
    return {TypedAddress::Kind::address,
            address.front() == '/' ? "file://" + path : "file:///" + path};
  }
  if (address.front() == '/' && std::filesystem::is_regular_file(address, error)) {
    // A file named by its absolute path (a deck to open from disk), escaped as an address.
    char* uri = g_filename_to_uri(std::string(address).c_str(), nullptr, nullptr);
    if (uri) {
      TypedAddress file{TypedAddress::Kind::address, uri};
      g_free(uri);
      return file;
    }
  }
  if (has_scheme(address)) return {TypedAddress::Kind::address, std::string(address)};
  const bool has_blank = address.find_first_of(" \t") != std::string_view::npos;
  if (has_blank && address.find('.') == std::string_view::npos)
    return {TypedAddress::Kind::not_an_address, {}};
  return {TypedAddress::Kind::address, "http://" + std::string(address)};
}

}  // namespace lanyou::web
