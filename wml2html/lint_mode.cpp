/*
 * Parses the lint command line, checks each named deck and prints the messages as text or as one
 * JSON array. Messages from all readable files are collected first and printed together at the
 * end, because the JSON form has to be a single array. Two flags gathered on the way, one for
 * unreadable files and one for errors found, decide the exit status after the output is flushed.
 * The arguments are scanned twice: once to see whether this mode is wanted, and again to read its
 * options.
 */
#include "wml2html/lint_mode.h"

#include "lint/deck_lint.h"
#include "wml2html/read_input.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::wml2html {
namespace {

constexpr std::string_view kLintUsage = "usage: wml2html --lint [--json] FILE...";

struct FileMessage {
  std::string file;
  lint::Message message;
};

// Returns the text quoted as a JSON string. Quotes, backslashes and control characters are
// escaped; other bytes, including those of multibyte characters, are copied as they are.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void print_text(const std::vector<FileMessage>& messages) {
  for (const auto& [file, m] : messages) {
    std::cout << file << ":" << m.line << ":" << m.column << ": " << lint::severity_name(m.severity) << ": " << m.text
              << " [" << m.id << "]\n";
  }
}

void print_json(const std::vector<FileMessage>& messages) {
  std::cout << "[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& [file, m] = messages[i];
    // The separator is written before each object, so no comma trails the last one. An empty list
    // gives [] on a single line.
    std::cout << (i > 0 ? ",\n " : "\n ") << "{\"file\": " << json_string(file) << ", \"line\": " << m.line
              << ", \"column\": " << m.column << ", \"severity\": " << json_string(lint::severity_name(m.severity))
              << ", \"message\": " << json_string(m.text) << ", \"id\": " << json_string(m.id) << "}";
  }
  std::cout << (messages.empty() ? "]\n" : "\n]\n");
}

}  // namespace

bool lint_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--lint") return true;
  }
  return false;
}

int run_lint_mode(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--lint") continue;
    if (argument == "--json") {
      // A lone "-" is too short to count as an option and falls through to the file list, where it
      // stands for standard input.
      json = true;
    } else if (argument.size() > 1 && argument.front() == '-') {
      std::cerr << "wml2html: unknown option " << argument << " with --lint\n" << kLintUsage << "\n";
      return 2;
    } else {
      files.emplace_back(argument);
    }
  }
  if (files.empty()) {
    std::cerr << "wml2html: --lint needs at least one FILE\n" << kLintUsage << "\n";
    return 2;
  }
  std::vector<FileMessage> messages;
  bool unreadable = false;
  bool error = false;
  for (const std::string& file : files) {
    const std::optional<std::string> deck = read_input(file);
    if (!deck) {
      unreadable = true;
      continue;
    }
    for (lint::Message& message : lint::lint_deck(*deck)) {
      // Once set, the flag stays set, so a later warning or a deck without messages does not clear
      // an earlier error.
      error = error || message.severity == lint::Severity::error;
      messages.push_back({file == "-" ? "<stdin>" : file, std::move(message)});
    }
  }
  if (json) print_json(messages);
  else print_text(messages);
  std::cout.flush();
  // An unreadable file or failed output outranks lint errors: with one missing file and one faulty
  // deck the status is 2, not 1.
  if (unreadable || !std::cout) return 2;
  return error ? 1 : 0;
}

}  // namespace lanyou::wml2html
