// The sites' chosen charsets, by host in lower case.
#include "filter/site_charsets.h"

#include "text/ascii_text.h"
#include "text/host_port.h"

namespace lanyou::filter {

void SiteCharsets::choose(std::string_view host, std::string_view charset) {
  std::lock_guard lock(mutex_);
  if (charset.empty()) {
    chosen_.erase(text::ascii_lowered(host));
  } else {
    chosen_[text::ascii_lowered(host)] = std::string(charset);
  }
}

// Most users choose none: then no page's address is taken apart.
std::string SiteCharsets::for_url(std::string_view url) const {
  std::lock_guard lock(mutex_);
  if (chosen_.empty()) return {};
  const std::string host = text::ascii_lowered(text::url_host(url));
  const auto found = chosen_.find(host);
  return found == chosen_.end() ? std::string() : found->second;
}

}  // namespace lanyou::filter
