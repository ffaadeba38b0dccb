// The cache folder that keeps the raw bytes of every WML page the filter converted, one file
// with the extension "htm" per response. Start with WmlCache::store; default_folder says where
// the files go.
#pragma once

#include "filter/shared_text.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace lanyou::filter {

// Keeps at most max_total_bytes of disk space and max_files files in one folder, removing the
// oldest first. Each file counts the blocks it takes on disk, at least one, so empty pages fill
// the bound too. The bound holds for the folder as it is on disk: every process that shares it
// takes turns under a lock file there, and learns the files the others wrote before it counts.
// Files are readable by their owner alone. Safe to use from several threads.
class WmlCache {
 public:
  static constexpr std::uintmax_t kDefaultMaxTotalBytes = 64u * 1024u * 1024u;
  static constexpr std::size_t kDefaultMaxFiles = 4096;

  // $XDG_CACHE_HOME/lanyou/wml, or ~/.cache/lanyou/wml when that variable is unset or relative.
  static std::filesystem::path default_folder();

  explicit WmlCache(std::filesystem::path folder, std::uintmax_t max_total_bytes = kDefaultMaxTotalBytes,
                    std::size_t max_files = kDefaultMaxFiles);
  ~WmlCache();
  WmlCache(const WmlCache&) = delete;
  WmlCache& operator=(const WmlCache&) = delete;

  // Writes the bytes of the response fetched from url to a new file and returns its path, or
  // nothing when the folder or file cannot be written (the caller goes on without a cache file).
  std::optional<std::filesystem::path> store(std::string_view url, std::string_view bytes);

  // The same, but written by the cache's own thread after the call returns, so a response never
  // waits for the disk. Returns the path the file will have, or nothing when too much is already
  // waiting to be written (the page then gets no cache file).
  // The bytes are shared, not copied: whoever else holds them keeps them as they are.
  std::optional<std::string> store_later(std::string_view url, SharedText bytes);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Entry {
    std::filesystem::path path;
    std::uintmax_t size;  // space taken on disk
  };

  struct Job {
    std::string path;
    SharedText bytes;
  };

  class FolderAccess;

  // Writes a new file: under `name` exactly, or with mkstemps when `name` ends in "-XXXXXX.htm".
  std::optional<std::filesystem::path> write_file(std::string name, bool unique_tail, std::string_view bytes);
  // The same within a FolderAccess that the caller holds.
  std::optional<std::filesystem::path> write_new_file(std::string name, bool unique_tail, std::string_view bytes);
  void write_queued();
  // Writes the jobs under one FolderAccess.
  void write_batch(const std::deque<Job>& batch);
  bool prepare_folder();
  void scan_folder();
  void evict_oldest();

  const std::filesystem::path folder_;
  const std::uintmax_t max_total_bytes_;
  const std::size_t max_files_;
  // This process, named in the files it writes; asked once, so that a page costs no system call
  // before its cache file is queued.
  const int pid_;
  // folder_ and a separator, ready for a file's name.
  std::string file_prefix_;
  std::mutex mutex_;
  // The lock file "folder/.lock", open while the cache lives. It holds the count of changes made
  // to the folder by every process, so a process sees when its picture of the folder is stale.
  int lock_fd_ = -1;
  std::uint64_t known_changes_ = 0;
  std::uint64_t changes_made_ = 0;  // files written under the FolderAccess now held
  bool scanned_ = false;
  std::deque<Entry> entries_;  // oldest first
  std::uintmax_t total_bytes_ = 0;

  // Files waiting for the writer thread, which starts with the first of them.
  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<Job> queue_;
  std::size_t queued_bytes_ = 0;
  std::uint64_t names_given_ = 0;
  bool writer_idle_ = false;  // the writer waits for work, not gathering a batch
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace lanyou::filter
