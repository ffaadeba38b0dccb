// The settings file: one INI file on disk, read and written one key at a time.
// Start at IniFile::Write; the text rules themselves live in ini_text.h.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lanyou::settings {

// The one section the program uses.
inline constexpr const char* kSettingSection = "setting";

// One INI file, never held open: each Read and Write is one complete operation on the file.
// A single process-wide lock guards every access, so threads never interleave their
// read-modify-write cycles. A write replaces the file atomically (a temporary file in the same
// folder, then a rename), so a crash leaves either the old or the new file, never a torn one.
class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // The value of `key` in `section`, blanks around it dropped; `default_value` when the file,
  // the section or the key is missing or the file cannot be read.
  std::string Read(std::string_view section, std::string_view key, std::string_view default_value) const;

  // Writes `key`=`value` into `section`, creating the file when it is missing.
  // Throws std::system_error when the file cannot be written, and std::invalid_argument when a
  // name or the value could not be stored on one line.
  void Write(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::filesystem::path path_;
};

}  // namespace lanyou::settings
