// The charsets the user chose for sites whose pages name none, which the filter reads pages in
// instead of guessing. Start at SiteCharsets.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace lanyou::filter {

// Safe to use from the window's thread and the filter's threads at once.
class SiteCharsets {
 public:
  // Reads the pages of `host` in `charset`; an empty charset goes back to guessing.
  void choose(std::string_view host, std::string_view charset);
  // The charset chosen for the host of `url`, or empty.
  std::string for_url(std::string_view url) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> chosen_;
};

}  // namespace lanyou::filter
