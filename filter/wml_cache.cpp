// The WML cache folder: file naming, writing with owner-only access, and removal of the oldest
// files once the folder grows past its bounds, shared by every process that uses the folder.
// Start with WmlCache::store.
#include "filter/wml_cache.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace lanyou::filter {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExtension = ".htm";
// The most that may wait for the writer thread; past it, pages go without a cache file rather
// than piling up in memory while the disk is slow.
constexpr std::size_t kMaxQueuedBytes = 32u << 20;
// Bursts of less than this leave the allocator alone: trimming costs more than it returns.
constexpr std::size_t kTrimAfter = 8u << 20;
// How long the writer lets a burst of pages gather before it writes them together.
constexpr std::chrono::milliseconds kGatherTime{20};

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
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    stem.push_back(plain ? c : '_');
  }
  return stem.empty() ? std::string("page") : stem;
}

// The space a file takes on disk: its blocks, and at least one block even when it is empty.
std::uintmax_t disk_usage(const struct stat& info) {
  const auto blocks = static_cast<std::uintmax_t>(info.st_blocks) * 512u;
  return std::max<std::uintmax_t>(blocks, static_cast<std::uintmax_t>(info.st_blksize > 0 ? info.st_blksize : 4096));
}

std::uint64_t read_change_count(int fd) {
  std::uint64_t count = 0;
  return ::pread(fd, &count, sizeof count, 0) == sizeof count ? count : 0;
}

void write_change_count(int fd, std::uint64_t count) {
  [[maybe_unused]] const auto written = ::pwrite(fd, &count, sizeof count, 0);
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

// "-" and the number in lowercase hex.
void append_hex(std::string& text, std::uint64_t number) {
  char digits[17];
  const auto end = std::to_chars(digits, digits + sizeof digits, number, 16).ptr;
  text += '-';
  text.append(digits, end);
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

WmlCache::WmlCache(fs::path folder, std::uintmax_t max_total_bytes, std::size_t max_files)
    : folder_(std::move(folder)),
      max_total_bytes_(max_total_bytes),
      max_files_(std::max<std::size_t>(max_files, 1)),
      pid_(::getpid()) {
  // The folder with its separator: a file's path is this and its name.
  file_prefix_ = (folder_ / "x").string();
  file_prefix_.pop_back();
}

// Files still waiting are written before the cache goes.
WmlCache::~WmlCache() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Creates the folder owner-only on first use and opens its lock file.
bool WmlCache::prepare_folder() {
  if (lock_fd_ >= 0) return true;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec || !fs::is_directory(folder_, ec)) return false;
  ::chmod(folder_.c_str(), 0700);
  lock_fd_ = ::open((folder_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  return lock_fd_ >= 0;
}

// Learns the folder as it is on disk: the files this and every other process left there.
void WmlCache::scan_folder() {
  struct Found {
    fs::path path;
    std::uintmax_t size;
    struct timespec time;
  };
  std::vector<Found> found;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder_, ec)) {
    struct stat info {};
    if (item.path().extension() != kExtension || ::lstat(item.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    found.push_back({item.path(), disk_usage(info), info.st_mtim});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.time.tv_sec != b.time.tv_sec) return a.time.tv_sec < b.time.tv_sec;
    if (a.time.tv_nsec != b.time.tv_nsec) return a.time.tv_nsec < b.time.tv_nsec;
    return a.path < b.path;
  });
  entries_.clear();
  total_bytes_ = 0;
  for (auto& file : found) {
    total_bytes_ += file.size;
    entries_.push_back({std::move(file.path), file.size});
  }
  scanned_ = true;
}

void WmlCache::evict_oldest() {
  // The newest file always stays, even when it alone is larger than the bound.
  while ((total_bytes_ > max_total_bytes_ || entries_.size() > max_files_) && entries_.size() > 1) {
    ::unlink(entries_.front().path.c_str());
    total_bytes_ -= entries_.front().size;
    entries_.pop_front();
  }
}

// The folder as every process sees it, held for one write or one batch: the lock file's exclusive
// lock, and this process's picture of the folder brought up to date under it. When it ends, the
// count of changes on disk grows by the files written meanwhile, so other processes rescan.
class WmlCache::FolderAccess {
 public:
  explicit FolderAccess(WmlCache& cache) : cache_(cache) {
    while (::flock(cache_.lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another process changed the folder since this one last looked: count it afresh.
    const std::uint64_t changes = read_change_count(cache_.lock_fd_);
    if (!cache_.scanned_ || changes != cache_.known_changes_) cache_.scan_folder();
    cache_.known_changes_ = changes;
  }

  ~FolderAccess() {
    if (cache_.changes_made_ > 0) {
      cache_.known_changes_ += cache_.changes_made_;
      cache_.changes_made_ = 0;
      write_change_count(cache_.lock_fd_, cache_.known_changes_);
    }
    ::flock(cache_.lock_fd_, LOCK_UN);
  }

  FolderAccess(const FolderAccess&) = delete;
  FolderAccess& operator=(const FolderAccess&) = delete;

 private:
  WmlCache& cache_;
};

std::optional<fs::path> WmlCache::store(std::string_view url, std::string_view bytes) {
  return write_file((folder_ / (stem_of(url) + "-XXXXXX")).string() + std::string(kExtension), true, bytes);
}

std::optional<std::string> WmlCache::store_later(std::string_view url, SharedText bytes) {
  std::lock_guard lock(queue_mutex_);
  if (queued_bytes_ + bytes.size() > kMaxQueuedBytes) return std::nullopt;
  // A name no other file of this process has, and no other process's: the writer still creates
  // it exclusively. Written straight into one string, as the page's response waits for it.
  std::string path = file_prefix_;
  path += stem_of(url);
  append_hex(path, static_cast<unsigned>(pid_));
  append_hex(path, names_given_++);
  path += kExtension;
  queued_bytes_ += bytes.size();
  queue_.push_back({path, std::move(bytes)});
  if (!writer_.joinable()) writer_ = std::thread([this] { write_queued(); });
  // A writer that is gathering a batch is left alone, unless the queue is filling up.
  if (writer_idle_ || queued_bytes_ > kMaxQueuedBytes / 2) queue_changed_.notify_one();
  return path;
}

// Writes what is queued in batches. After the first page of a burst the writer waits a moment,
// so the rest of the burst is written under one lock of the folder and the writer wakes once for
// all of it: the responses' threads then share the processors with as little cache work as can be.
void WmlCache::write_queued() {
  std::unique_lock lock(queue_mutex_);
  std::size_t written_since_trim = 0;
  for (;;) {
    writer_idle_ = true;
    queue_changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    writer_idle_ = false;
    if (queue_.empty()) return;
    queue_changed_.wait_for(lock, kGatherTime, [this] { return stopping_ || queued_bytes_ > kMaxQueuedBytes / 2; });
    std::deque<Job> batch;
    batch.swap(queue_);
    lock.unlock();
    std::size_t size = 0;
    for (const Job& job : batch) size += job.bytes.size();
    write_batch(batch);
    written_since_trim += size;
    batch = {};
    // Pages too small for a mapping of their own stay with the allocator when freed, unless
    // asked for: whenever the queue runs empty after a burst, they go back to the system.
    lock.lock();
    queued_bytes_ -= size;
    if (queue_.empty() && written_since_trim >= kTrimAfter) {
      written_since_trim = 0;
      lock.unlock();
      ::malloc_trim(0);
      lock.lock();
    }
  }
}

void WmlCache::write_batch(const std::deque<Job>& batch) {
  std::lock_guard lock(mutex_);
  if (!prepare_folder()) return;
  FolderAccess folder(*this);
  for (const Job& job : batch) write_new_file(job.path, false, job.bytes);
}

std::optional<fs::path> WmlCache::write_file(std::string name, bool unique_tail, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (!prepare_folder()) return std::nullopt;
  FolderAccess folder(*this);
  return write_new_file(std::move(name), unique_tail, bytes);
}

std::optional<fs::path> WmlCache::write_new_file(std::string name, bool unique_tail, std::string_view bytes) {
  // Both ways create the file exclusively with mode 0600 and never follow a planted link.
  const int fd = unique_tail ? ::mkstemps(name.data(), static_cast<int>(kExtension.size()))
                             : ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  const bool written = write_all(fd, bytes);
  struct stat info {};
  const bool measured = ::fstat(fd, &info) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !measured || !closed) {
    ::unlink(name.c_str());
    return std::nullopt;
  }
  entries_.push_back({name, disk_usage(info)});
  total_bytes_ += entries_.back().size;
  evict_oldest();
  ++changes_made_;
  return fs::path(name);
}

}  // namespace lanyou::filter
