// Bytes held once for everyone who keeps them: a WML page's deck is kept by the cache's writer
// until its file is written and by the inspector's exchange record, and neither copies it.
// Start with SharedText.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace lanyou::filter {

// Text that never changes once made; copies share the one buffer, and the last to go frees it.
// Reads as a string view; empty by default.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return text_ ? text_->size() : 0; }
  bool empty() const { return size() == 0; }

  friend bool operator==(const SharedText& text, std::string_view other) { return text.view() == other; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

 private:
  std::shared_ptr<const std::string> text_;
};

}  // namespace lanyou::filter
