// Reads and atomically rewrites the settings file under a lock that holds across threads and
// processes. Start at IniFile::write; replace_file_contents holds the temporary-file-and-rename
// step, SettingsLock the lock.
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "settings/ini_text.h"

namespace lanyou::settings {
namespace {

// Every settings file access of the process takes this lock: the browser writes the file from
// its UI thread and from watchdog threads at the same time. It also covers a folder where the
// lock file cannot be made.
std::mutex& settings_lock() {
  static std::mutex lock;
  return lock;
}

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  // Closes now and reports the result, because a failed close can mean lost data.
  int close() {
    int result = fd_ < 0 ? 0 : ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Why the open file cannot be the settings file: it is no regular file. Opened without blocking
// and checked before any read, so that a named pipe or a device there never holds a read up.
std::optional<std::string> kind_refused(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::string(std::strerror(errno));
  if (S_ISREG(status.st_mode)) return std::nullopt;
  if (S_ISDIR(status.st_mode)) return std::string("it is a folder");
  if (S_ISFIFO(status.st_mode)) return std::string("it is a named pipe");
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return std::string("it is a device");
  return std::string("it is no regular file");
}

FileDescriptor open_for_reading(const std::filesystem::path& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The file's bytes; a missing file reads as empty. Any other failure to read, and a path that
// holds no regular file, is returned as an error, because writing over a file that could not be
// read would lose its other lines.
std::string read_text(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  FileDescriptor fd = open_for_reading(path);
  if (fd.get() < 0) {
    if (errno != ENOENT) error.assign(errno, std::generic_category());
    return {};
  }
  if (kind_refused(fd.get())) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return text;
    if (got < 0) {
      if (errno == EINTR) continue;
      error.assign(errno, std::generic_category());
      return {};
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

void write_all(int fd, std::string_view text, const std::string& what) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_errno(what);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Every process that reads or writes the settings file (the browser and the companion) takes an
// advisory lock on "<file>.lock" beside it: shared to read, exclusive to write. The file itself
// cannot carry the lock, because each write replaces it with a new file. Threads of one process
// also take the process-wide mutex, which keeps them apart even where no lock file can be made.
class SettingsLock {
 public:
  SettingsLock(const std::filesystem::path& path, int operation) : guard_(settings_lock()) {
    std::filesystem::path lock_path = path;
    lock_path += ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A reader in a folder it may not write still locks an existing lock file. Neither open
    // waits, whatever stands at the lock file's name.
    if (fd_ < 0) fd_ = ::open(lock_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    while (fd_ >= 0 && ::flock(fd_, operation) != 0 && errno == EINTR) {
    }
  }
  ~SettingsLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

// Removes what writers that died mid-write left: "<file>.tmp" and the "<file>.tmp.PID.N" files
// that earlier versions wrote. Only called under the exclusive lock, when no writer is at work.
void remove_leftover_temporaries(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".tmp";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name == prefix || name.starts_with(prefix + ".")) ::unlink(entry.path().c_str());
  }
}

// Replaces the file with `text`: the new bytes go to a temporary file beside it, reach the disk,
// and then take the file's name in one rename. The file keeps its permission bits. Writers take
// turns under the exclusive lock, so one temporary name serves them all, and a writer killed
// half-way leaves a file the next writer removes.
void replace_file_contents(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  const std::string what = "cannot write " + path.string();

  remove_leftover_temporaries(path);
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) throw_errno(what);
  try {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
      throw_errno(what);
    }
    write_all(fd.get(), text, what);
    if (::fsync(fd.get()) != 0) throw_errno(what);
    if (fd.close() != 0) throw_errno(what);
    // The file was read as a regular file under this lock, but something else may have taken
    // its name since: rename would put the new file in place of a named pipe or a device.
    struct stat current {};
    if (::lstat(path.c_str(), &current) == 0 && !S_ISREG(current.st_mode) && !S_ISLNK(current.st_mode)) {
      errno = EINVAL;
      throw_errno(what + ": it is no regular file");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw_errno(what);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> IniFile::problem() const {
  const std::string intro = "the settings file " + path_.string() + " cannot be used (";
  constexpr const char* kOutcome = "): the default settings apply and no setting is saved";
  FileDescriptor fd = open_for_reading(path_);
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    return intro + std::strerror(errno) + kOutcome;
  }
  if (auto refused = kind_refused(fd.get())) return intro + *refused + kOutcome;
  return std::nullopt;
}

std::string IniFile::read(std::string_view section, std::string_view key, std::string_view default_value) const {
  return read_keys(section, {key}, default_value).front();
}

void IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
  write_keys(section, {{key, value}});
}

std::vector<std::string> IniFile::read_keys(std::string_view section, std::initializer_list<std::string_view> keys,
                                            std::string_view default_value) const {
  SettingsLock lock(path_, LOCK_SH);
  std::error_code error;
  const std::string text = read_text(path_, error);
  std::vector<std::string> values;
  for (std::string_view key : keys) {
    values.push_back(error ? std::string(default_value) : profile_read(text, section, key, default_value));
  }
  return values;
}

void IniFile::write_keys(std::string_view section, std::initializer_list<Entry> entries) {
  SettingsLock lock(path_, LOCK_EX);
  std::error_code error;
  std::string text = read_text(path_, error);
  if (error) throw std::system_error(error, problem().value_or("cannot read " + path_.string()));
  const std::string before = text;
  for (const auto& [key, value] : entries) text = profile_write(text, section, key, value);
  // Writing back what the file already holds changes nothing, so it costs no flush to disk
  // (start-up writes the stored preset back on every run).
  if (text == before) return;
  replace_file_contents(path_, text);
}

}  // namespace lanyou::settings
