// What a text typed into the address box means: nothing, no address at all, or the address to
// load. Start with read_typed_address; it touches no file but the folder test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanyou::web {

// The longest address the browser takes, in bytes. Real addresses stay far below it; a longer
// one (a page or another program handing over megabytes) is refused before anything holds it
// more than once, since the engine and the window would each keep copies of it.
inline constexpr std::size_t kMostAddressBytes = 64 * 1024;

// True when `address` is longer than kMostAddressBytes.
inline bool is_too_long_address(std::string_view address) {
  return address.size() > kMostAddressBytes;
}

// What the user is told about an address refused for its length.
inline constexpr const char* kTooLongAddressMessage = "网址太长（超过 64 KB），没有打开";

struct TypedAddress {
  enum class Kind { blank, not_an_address, too_long, address };
  Kind kind = Kind::blank;
  // The address to load, when kind is address.
  std::string uri;
};

// Text longer than kMostAddressBytes is too long, whatever it holds. Blank text (only spaces
// and control characters) is nothing. The path of an existing folder is its "file://" address,
// and so is the absolute path of an existing file.
// Text with a scheme ("http:", "about:", "file:") stays as typed. Text without one gets
// "http://", as a browser's address fix-up does ("wap.example.com", "127.0.0.1:8080/x.wml",
// "localhost/a"), unless it holds a blank and no dot: words like "hello world" are no address,
// and this browser has no search engine to send them to.
TypedAddress read_typed_address(std::string_view text);

}  // namespace lanyou::web
