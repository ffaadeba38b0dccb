// The settings file: one INI file on disk, read and written a key (or a few keys that belong
// together) at a time.
// Start at IniFile::write; the text rules themselves live in ini_text.h.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::settings {

// The one section the program uses.
inline constexpr const char* kSettingSection = "setting";

// One INI file, never held open: each read and write is one complete operation on the file.
// Every access holds an advisory lock on "<file>.lock" beside it (shared to read, exclusive to
// write), so no two threads or processes interleave their read-modify-write cycles. A write
// replaces the file atomically (a temporary file in the same folder, then a rename), so a crash
// leaves either the old or the new file, never a torn one; the next write removes what a writer
// that died left behind.
class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // One sentence saying why the path cannot serve as the settings file (a folder, a named pipe,
  // a device, or a file that cannot be opened), or nothing when it can; a missing file can, the
  // first write makes it. Reads then give their defaults and writes throw, and no read or
  // write ever waits on what stands there.
  std::optional<std::string> problem() const;

  // The value of `key` in `section`, blanks around it dropped; `default_value` when the file,
  // the section or the key is missing or the file cannot be read.
  std::string read(std::string_view section, std::string_view key, std::string_view default_value) const;

  // Writes `key`=`value` into `section`, creating the file when it is missing.
  // Throws std::system_error when the file cannot be read or written (a folder, named pipe or
  // device at the path is left as it is), and std::invalid_argument when a
  // name or the value could not be stored on one line.
  void write(std::string_view section, std::string_view key, std::string_view value);

  // Keys that belong together (a value and its check), read or written in one operation on the
  // file, so that no reader, in this process or another, sees one of them without the other.
  using Entry = std::pair<std::string_view, std::string_view>;  // key, value
  void write_keys(std::string_view section, std::initializer_list<Entry> entries);
  std::vector<std::string> read_keys(std::string_view section, std::initializer_list<std::string_view> keys,
                                     std::string_view default_value) const;

 private:
  std::filesystem::path path_;
};

}  // namespace lanyou::settings
