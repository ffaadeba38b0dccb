// The WML cache folder: file naming, writing with owner-only access, and removal of the oldest
// files once the folder grows past its bound. Start with WmlCache::store.
#include "filter/wml_cache.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace lanyou::filter {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".htm";

// A readable stem from the last path segment of the URL ("index" for ".../index.wml?x=1"), so
// a person looking into the folder can tell the pages apart; mkstemps adds a unique tail.
std::string stem_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (const auto slash = url.rfind('/'); slash != std::string_view::npos) url.remove_prefix(slash + 1);
  if (const auto dot = url.rfind('.'); dot != std::string_view::npos && dot > 0) url = url.substr(0, dot);
  std::string stem;
  for (const char c : url.substr(0, 40)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_';
    stem.push_back(plain ? c : '_');
  }
  return stem.empty() ? std::string("page") : stem;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

fs::path WmlCache::default_folder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  fs::path base;
  if (xdg != nullptr && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr ? home : "/tmp") / ".cache";
  }
  return base / "lanyou" / "wml";
}

WmlCache::WmlCache(fs::path folder, std::uintmax_t max_total_bytes)
    : folder_(std::move(folder)), max_total_bytes_(max_total_bytes) {}

// Creates the folder owner-only on first use and learns the files an earlier run left there.
bool WmlCache::prepare_folder() {
  if (scanned_) return true;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec || !fs::is_directory(folder_, ec)) return false;
  ::chmod(folder_.c_str(), 0700);

  struct Found {
    fs::path path;
    std::uintmax_t size;
    fs::file_time_type time;
  };
  std::vector<Found> found;
  for (const auto& item : fs::directory_iterator(folder_, ec)) {
    std::error_code item_ec;
    if (item.path().extension() != kExtension || !item.is_regular_file(item_ec)) continue;
    const auto size = item.file_size(item_ec);
    const auto time = item.last_write_time(item_ec);
    if (!item_ec) found.push_back({item.path(), size, time});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time < b.time; });
  for (auto& file : found) {
    total_bytes_ += file.size;
    entries_.push_back({std::move(file.path), file.size});
  }
  scanned_ = true;
  return true;
}

void WmlCache::evict_oldest() {
  // The newest file always stays, even when it alone is larger than the bound.
  while (total_bytes_ > max_total_bytes_ && entries_.size() > 1) {
    std::error_code ec;
    fs::remove(entries_.front().path, ec);
    total_bytes_ -= entries_.front().size;
    entries_.pop_front();
  }
}

std::optional<fs::path> WmlCache::store(std::string_view url, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (!prepare_folder()) return std::nullopt;

  std::string name = (folder_ / (stem_of(url) + "-XXXXXX")).string() + std::string(kExtension);
  // mkstemps creates the file exclusively with mode 0600 and never follows a planted link.
  const int fd = ::mkstemps(name.data(), static_cast<int>(kExtension.size()));
  if (fd < 0) return std::nullopt;
  const bool written = write_all(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(name.c_str());
    return std::nullopt;
  }
  entries_.push_back({name, bytes.size()});
  total_bytes_ += bytes.size();
  evict_oldest();
  return fs::path(name);
}

}  // namespace lanyou::filter
