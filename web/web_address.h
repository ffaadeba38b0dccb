// What a text typed into the address box means: nothing, no address at all, or the address to
// load. Start with read_typed_address; it touches no file but the folder test.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::web {

struct TypedAddress {
  enum class Kind { blank, not_an_address, address };
  Kind kind = Kind::blank;
  // The address to load, when kind is address.
  std::string uri;
};

// Blank text (only spaces and control characters) is nothing. The path of an existing folder is
// its "file://" address. Text with a scheme ("http:", "about:", "file:") stays as typed. Text
// without one gets "http://", as a browser's address fix-up does ("wap.example.com",
// "127.0.0.1:8080/x.wml", "localhost/a"), unless it holds a blank and no dot: words like
// "hello world" are no address, and this browser has no search engine to send them to.
TypedAddress read_typed_address(std::string_view text);

}  // namespace lanyou::web
