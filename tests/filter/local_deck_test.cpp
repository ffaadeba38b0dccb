// Tests of reading decks from disk: a deck comes out as the filter's converted page under its
// policy, in the charset its declaration names; a WBXML deck that cannot be decoded gets the
// error page; units and the other files of pages come out as they are, running no script; a
// file of no page's type, and no file, give nothing.
#include "filter/local_deck.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lanyou::filter {
namespace {

namespace fs = std::filesystem;

std::string header_of(const LocalFile& file, const std::string& name) {
  for (const auto& [field, value] : file.headers) {
    if (field == name) return value;
  }
  return "";
}

TEST(ReadLocalFile, ConvertsDecksAndPassesOtherFilesAsTheyAre) {
  test_support::TempDir folder;
  // No charset anywhere: as for a response that names none, UTF-8 text is read as UTF-8 and
  // ASCII as gb2312.
  folder.write("deck.WML", "<?xml version=\"1.0\"?><wml><card><p>On disk, 中文</p></card></wml>");
  folder.write("ascii.wml", "<wml><card><p>On disk</p></card></wml>");
  // "中文" in GB2312, which the declaration names.
  folder.write("gbk.wml", "<?xml version=\"1.0\" encoding=\"gb2312\"?><wml><card><p>\xd6\xd0\xce\xc4</p></card></wml>");
  folder.write("broken.wmlc", test_support::read_file_bytes(fs::path(LANYOU_WBXML_FIXTURES) / "truncated.wmlc"));
  folder.write("unit.wmls", "extern function f() { return 1; }");
  folder.write("page.html", "<p>Beside the decks</p>");
  folder.write("id_rsa", "a key");
  const FilterSettings settings;
  const struct {
    const char* file;
    const char* media_type;
    const char* policy;  // the start of its content security policy
    const char* body_holds;
  } cases[] = {
      {"deck.WML", "text/html; charset=UTF-8", "script-src 'nonce-", "application/x-lanyou-wml-deck"},
      {"ascii.wml", "text/html; charset=gb2312", "script-src 'nonce-", "On disk"},
      {"gbk.wml", "text/html; charset=gb2312", "script-src 'nonce-", "\xd6\xd0\xce\xc4"},
      {"broken.wmlc", "text/html; charset=UTF-8", "script-src 'nonce-", "WBXML"},
      {"unit.wmls", "text/vnd.wap.wmlscript", kLocalFilePolicy, "extern function f()"},
      {"page.html", "text/html", kLocalFilePolicy, "Beside the decks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto local = read_local_file(folder.path() / c.file, settings);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->media_type, c.media_type);
    EXPECT_TRUE(header_of(*local, "Content-Security-Policy").starts_with(c.policy))
        << header_of(*local, "Content-Security-Policy");
    EXPECT_NE(local->body.find(c.body_holds), std::string::npos);
  }
  EXPECT_FALSE(read_local_file(folder.path() / "missing.wml", settings).has_value());
  EXPECT_FALSE(read_local_file(folder.path() / "id_rsa", settings).has_value()) << "a file of no page's type";
  EXPECT_FALSE(read_local_file(folder.path(), settings).has_value()) << "a folder is no file";
}

}  // namespace
}  // namespace lanyou::filter
