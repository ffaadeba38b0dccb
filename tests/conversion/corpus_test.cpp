// Converts every page of the shared corpus of real-world WML and checks that the page's visible
// text survives, in order. Start with the test; visible_words says what counts as visible.
#include "conversion/wml_converter.h"
#include "conversion/charset.h"
#include "text/codepage.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>
#include <iconv.h>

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
        if (starts_with_ci(page, at + 1, name) && after < page.size() &&
            !std::isalnum(static_cast<unsigned char>(page[after]))) {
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
        text::append_utf8(
            out, static_cast<char32_t>(std::stoul(std::string(text.substr(at + 3, end - at - 3)), nullptr, 16)));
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

// Bytes in a legacy charset as UTF-8, by iconv; empty when it cannot convert them.
std::string legacy_to_utf8(std::string_view bytes, const std::string& charset) {
  const iconv_t converter = iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(bytes.size() * 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* put = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in, &in_left, &put, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

// Pages that name no charset are read as UTF-8 when their bytes are UTF-8 (Chinese, Russian,
// Slovak text), and, when they are not, in the Latin charset the detector names for the
// Norwegian and Finnish pages, whose bytes do not look like Chinese; the UTF-8 ones then come
// out in UTF-8 with their words intact, the Latin ones in their own bytes, labelled so that
// their letters read right.
TEST(Corpus, UndeclaredPagesAreReadInTheCharsetTheirBytesFit) {
  const struct {
    std::string_view prefix;
    std::string charset;
    std::string word;  // a word of the page, in UTF-8, that the converted page must show
  } cases[] = {
      {"005-", "UTF-8", ""},
      {"006-", "UTF-8", ""},
      {"007-", "UTF-8", ""},
      {"024-", "UTF-8", ""},
      {"044-", "UTF-8", ""},
      {"047-", "UTF-8", ""},
      {"088-", "UTF-8", ""},
      {"092-", "UTF-8", ""},
      {"028-", "ISO-8859-15", "Bes\u00F8k"},
      {"030-", "ISO-8859-15", "halvm\u00F8rket"},
      {"031-", "ISO-8859-15", "\u00D8stgaard"},
      {"033-", "ISO-8859-1", "j\u00E4rvenp\u00E4\u00E4"},
      {"035-", "ISO-8859-1", "jyv\u00E4skyl\u00E4"},
  };
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const std::vector<fs::path> pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  for (const auto& c : cases) {
    const auto page = std::find_if(pages.begin(), pages.end(), [&](const fs::path& path) {
      return path.filename().string().starts_with(c.prefix);
    });
    ASSERT_NE(page, pages.end()) << c.prefix << " is missing from " << test_support::corpus_folder();
    const fs::path& path = *page;
    const std::string source = test_support::read_file_bytes(path);
    const auto result = ConvertWmlPage(source, "res:/");
    EXPECT_EQ(result.PageCharset, c.charset) << path.filename();
    if (c.charset != "UTF-8") {
      const std::string html = legacy_to_utf8(result.html, c.charset);
      EXPECT_NE(html.find(c.word), std::string::npos) << path.filename() << ": \"" << c.word << "\" is lost";
      EXPECT_NE(html.find("charset=" + c.charset), std::string::npos)
          << path.filename() << ": the page names its charset";
      continue;
    }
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

// The Chinese pages that declare GB2312, with the declaration taken out, read as GB2312 still,
// into the very page they give with it: no detector's guess moves a Chinese page.
TEST(Corpus, ChinesePagesThatNameNoCharsetStayGb2312) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const std::vector<fs::path> pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  std::size_t checked = 0;
  for (const fs::path& path : pages) {
    const std::string source = test_support::read_file_bytes(path);
    const std::string declaration = "encoding=\"GB2312\"";
    const auto at = source.find(declaration);
    if (at == std::string::npos) continue;
    std::string undeclared = source;
    undeclared.erase(at, declaration.size());
    ASSERT_EQ(undeclared.find("charset"), std::string::npos) << path.filename() << " names its charset elsewhere";
    const auto result = ConvertWmlPage(undeclared, "res:/");
    EXPECT_EQ(result.PageCharset, "gb2312") << path.filename();
    // The page it gives when it declares the name the converter chooses, letter for letter.
    std::string declared = source;
    declared.replace(at, declaration.size(), "encoding=\"gb2312\"");
    EXPECT_TRUE(result.html == ConvertWmlPage(declared, "res:/").html) << path.filename();
    ++checked;
  }
  EXPECT_GE(checked, 6u) << "the GB2312 pages of the corpus";
}

}  // namespace
}  // namespace lanyou::conversion
