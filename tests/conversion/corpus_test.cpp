// Converts every page of the shared corpus of real-world WML and checks that the page's visible
// text survives, in order. Start with the test; visible_words says what counts as visible.
#include "conversion/wml_converter.h"
#include "conversion/charset.h"
#include "text/codepage.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace lanyou::conversion {
namespace {

namespace fs = std::filesystem;

bool starts_with_ci(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

// The words of the text outside tags and comments, leaving out the elements whose text the
// converter moves or drops on purpose: anchors (their labels become button captions), the
// head, events, do and template elements.
std::vector<std::string> visible_words(std::string_view page) {
  static const std::vector<std::string_view> skipped = {"anchor", "head", "onevent", "do", "template"};
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  std::size_t at = 0;
  while (at < page.size()) {
    const char byte = page[at];
    if (byte == '<') {
      flush();
      if (page.compare(at, 4, "<!--") == 0) {
        const std::size_t end = page.find("-->", at + 4);
        at = end == std::string_view::npos ? page.size() : end + 3;
        continue;
      }
      bool skip = false;
      for (std::string_view name : skipped) {
        const std::size_t after = at + 1 + name.size();
        if (starts_with_ci(page, at + 1, name) && after < page.size() && !std::isalnum(static_cast<unsigned char>(page[after]))) {
          const std::string close = "</" + std::string(name) + ">";
          std::size_t end = at;
          while (end < page.size() && !starts_with_ci(page, end, close)) ++end;
          at = end == page.size() ? page.size() : end + close.size();
          skip = true;
          break;
        }
      }
      if (skip) continue;
      const std::size_t end = page.find('>', at);
      at = end == std::string_view::npos ? page.size() : end + 1;
      continue;
    }
    if (static_cast<unsigned char>(byte) <= 32) {
      flush();
    } else {
      word += byte;
    }
    ++at;
  }
  flush();
  return words;
}

// UTF-8 text with numeric character references turned back into the characters they stand for.
std::string decode_references(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 3, "&#x") == 0) {
      const std::size_t end = text.find(';', at);
      if (end != std::string_view::npos && end - at <= 10) {
        text::append_utf8(out, static_cast<char32_t>(std::stoul(std::string(text.substr(at + 3, end - at - 3)), nullptr, 16)));
        at = end + 1;
        continue;
      }
    }
    out += text[at++];
  }
  return out;
}

TEST(Corpus, EveryPageConvertsAndKeepsItsVisibleText) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const std::vector<fs::path> pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  std::size_t words_checked = 0;
  for (const auto& path : pages) {
    std::string source = test_support::read_file_bytes(path);
    const auto result = ConvertWmlPage(source, "res:/");
    const std::string name = path.filename().string();
    ASSERT_FALSE(result.html.empty()) << name;
    EXPECT_TRUE(result.html.ends_with(PageScript())) << name;
    std::string html = result.html;
    if (names_utf8(result.PageCharset)) {
      if (source.starts_with("\xEF\xBB\xBF")) source.erase(0, 3);
      source = decode_references(text::sanitize_utf8(source));
      html = decode_references(html);
    }
    std::size_t at = 0;
    for (const std::string& word : visible_words(source)) {
      const std::size_t found = html.find(word, at);
      if (found == std::string::npos) {
        ADD_FAILURE() << name << ": the word \"" << word << "\" is lost (charset " << result.PageCharset << ")";
        break;
      }
      at = found + word.size();
      ++words_checked;
    }
  }
  EXPECT_GT(words_checked, 5000u) << "the corpus pages hold visible text to check";
}

// Pages that name no charset are read as UTF-8 when their bytes are UTF-8 (Chinese, Russian,
// Slovak text), and as GB2312 when they are not (Latin-1 bytes here); the UTF-8 ones then come
// out in UTF-8 with their words intact.
TEST(Corpus, UndeclaredPagesAreReadInTheCharsetTheirBytesFit) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"005-", "UTF-8"}, {"006-", "UTF-8"}, {"007-", "UTF-8"}, {"024-", "UTF-8"}, {"044-", "UTF-8"},
      {"047-", "UTF-8"}, {"088-", "UTF-8"}, {"092-", "UTF-8"}, {"028-", "gb2312"}, {"030-", "gb2312"},
  };
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const std::vector<fs::path> pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  for (const auto& [prefix, charset] : cases) {
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const fs::path& path) { return path.filename().string().starts_with(prefix); });
    ASSERT_NE(page, pages.end()) << prefix << " is missing from " << test_support::corpus_folder();
    const fs::path& path = *page;
    const std::string source = test_support::read_file_bytes(path);
    const auto result = ConvertWmlPage(source, "res:/");
    EXPECT_EQ(result.PageCharset, charset) << path.filename();
    if (charset != "UTF-8") continue;
    EXPECT_EQ(text::sanitize_utf8(result.html), result.html) << path.filename();
    const std::string html = decode_references(result.html);
    std::size_t non_ascii_words = 0;
    for (const std::string& word : visible_words(decode_references(text::sanitize_utf8(source)))) {
      if (std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) continue;
      ++non_ascii_words;
      EXPECT_NE(html.find(word), std::string::npos) << path.filename() << ": \"" << word << "\" is lost";
    }
    EXPECT_GT(non_ascii_words, 0u) << path.filename();
  }
}

}  // namespace
}  // namespace lanyou::conversion
