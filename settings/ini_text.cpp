// Reads and rewrites INI text with the rules of the Windows private-profile functions.
// Start at profile_write: the text is cut into lines, the section and key are located, one line changes.
#include "settings/ini_text.h"

#include "text/ascii_text.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace lanyou::settings {
namespace {

struct Line {
  std::string_view content;  // without its line ending
  std::string_view ending;   // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    std::size_t content_end = newline;
    if (content_end > 0 && text[content_end - 1] == '\r') --content_end;
    lines.push_back({text.substr(0, content_end), text.substr(content_end, newline + 1 - content_end)});
    text.remove_prefix(newline + 1);
  }
  return lines;
}

// The name of a section header line, or nothing when the line is no header.
std::optional<std::string_view> section_name(std::string_view content) {
  std::string_view text = text::trim_spaces_and_tabs(content);
  if (text.empty() || text.front() != '[') return std::nullopt;
  text.remove_prefix(1);
  return text::trim_spaces_and_tabs(text.substr(0, text.find(']')));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

// The key and value of a "key=value" line; comment lines (";") and lines without "=" hold no key.
std::optional<KeyLine> key_line(std::string_view content) {
  std::string_view text = text::trim_spaces_and_tabs(content);
  if (text.empty() || text.front() == ';') return std::nullopt;
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyLine{text::trim_spaces_and_tabs(text.substr(0, equals)),
                 text::trim_spaces_and_tabs(text.substr(equals + 1))};
}

// Where a section sits: the index of its header and one past its last line.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionSpan> find_section(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::optional<std::string_view> name = section_name(lines[i].content);
    if (!name || !text::equals_ignoring_ascii_case(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !section_name(lines[end].content)) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> find_key(const std::vector<Line>& lines, SectionSpan span, std::string_view key) {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    std::optional<KeyLine> entry = key_line(lines[i].content);
    if (entry && text::equals_ignoring_ascii_case(entry->key, key)) return i;
  }
  return std::nullopt;
}

// New lines follow the file's own convention, taken from its first line ending.
std::string_view newline_of(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.ending.empty()) return line.ending;
  }
  return "\n";
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void check_write_arguments(std::string_view section, std::string_view key, std::string_view value) {
  if (has_line_break(section) || has_line_break(key) || has_line_break(value)) {
    throw std::invalid_argument("settings names and values must be single lines");
  }
  if (key.find('=') != std::string_view::npos || text::trim_spaces_and_tabs(key).empty()) {
    throw std::invalid_argument("settings key must be non-empty and hold no '='");
  }
  if (section.find(']') != std::string_view::npos) {
    throw std::invalid_argument("settings section must hold no ']'");
  }
}

std::string join(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) {
    text.append(line.content);
    text.append(line.ending);
  }
  return text;
}

}  // namespace

std::string profile_read(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view default_value) {
  std::vector<Line> lines = split_lines(text);
  std::optional<SectionSpan> span = find_section(lines, section);
  if (!span) return std::string(default_value);
  std::optional<std::size_t> index = find_key(lines, *span, key);
  if (!index) return std::string(default_value);
  return std::string(key_line(lines[*index].content)->value);
}

std::string profile_write(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view value) {
  check_write_arguments(section, key, value);
  std::vector<Line> lines = split_lines(text);
  const std::string_view newline = newline_of(lines);

  std::optional<SectionSpan> span = find_section(lines, section);
  if (!span) {
    std::string result(text);
    if (!result.empty() && result.back() != '\n') result.append(newline);
    result.append("[").append(section).append("]").append(newline);
    result.append(key).append("=").append(value).append(newline);
    return result;
  }

  // Every line points into `text` except the changed or added one, which points into new_line.
  std::string new_line;
  if (std::optional<std::size_t> index = find_key(lines, *span, key)) {
    // The key keeps its own spelling and its place; only the value changes.
    new_line.append(key_line(lines[*index].content)->key).append("=").append(value);
    lines[*index].content = new_line;
    return join(lines);
  }

  // The new key goes after the section's last non-blank line, so a blank line that separates
  // it from the next section stays where it is.
  std::size_t last = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (!text::trim_spaces_and_tabs(lines[i].content).empty()) last = i;
  }
  if (lines[last].ending.empty()) lines[last].ending = newline;
  new_line.append(key).append("=").append(value);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, Line{new_line, newline});
  return join(lines);
}

}  // namespace lanyou::settings
