// The text rules of the settings file: how one key is found in INI text and how one write changes it.
// Start at profile_read and profile_write; IniFile applies them to the file on disk under its lock.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::settings {

// The value of `key` in `section` of the INI text `text`, blanks around it dropped, or
// `default_value` when the section or key is missing. Names match regardless of ASCII case.
std::string profile_read(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view default_value);

// The INI text `text` after writing `key`=`value` into `section`: the value is replaced where the
// key stands, or the key is added at the end of its section, or the section is added at the end.
// Every other line stays byte for byte. Throws std::invalid_argument when a name or the value
// holds a line break, the key holds "=" or the section holds "]" (they could not be read back).
std::string profile_write(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value);

}  // namespace lanyou::settings
