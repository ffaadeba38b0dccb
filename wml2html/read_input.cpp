/*
 * Reads a whole input into memory in 64 KiB chunks, from a named file opened in binary mode or
 * from standard input. A failed open and a failed read end alike: one message and an empty
 * optional.
 */
#include "wml2html/read_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace lanyou::wml2html {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::string> read_input(const std::optional<std::string>& file) {
  const bool from_stdin = !file || *file == "-";
  const std::string name = from_stdin ? "standard input" : *file;
  // Owns just a file opened here; stdin is never put in it and so stays open.
  std::unique_ptr<std::FILE, FileCloser> opened;
  std::FILE* stream = stdin;
  if (!from_stdin) {
    opened.reset(std::fopen(file->c_str(), "rb"));
    stream = opened.get();
  }
  std::string content;
  if (stream) {
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) content.append(buffer, got);
  }
  // fread also gives 0 on an error, so ferror tells a failed read from the end. Empty input is a
  // success and gives an empty string.
  if (!stream || std::ferror(stream)) {
    std::cerr << "wml2html: cannot read " << name << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  return content;
}

}  // namespace lanyou::wml2html
