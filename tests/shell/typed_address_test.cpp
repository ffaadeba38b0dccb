// The rules behind addresses as typed, the home page and download names, as tables of cases.
#include "web/web_address.h"
#include "web/web_downloads.h"
#include "shell/startup_options.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace lanyou {
namespace {

using web::TypedAddress;

// The table fixes what counts as an address. Blanks around the text are dropped, and a known
// scheme is kept as typed. "localhost:8080" is read as host and port, not as a scheme. Of the two
// texts with a space inside, "wap example.com" has a dot and passes while "hello world" does not.
// The uri is empty for whatever is not an address.
TEST(ReadTypedAddress, AddsHttpToAddressesWithoutAScheme) {
  const struct {
    const char* typed;
    TypedAddress::Kind kind;
    const char* uri;
  } cases[] = {
      {"wap.example.com", TypedAddress::Kind::address, "http://wap.example.com"},
      {"  wap.example.com/a.wml \t", TypedAddress::Kind::address, "http://wap.example.com/a.wml"},
      {"127.0.0.1:8080/x.wml", TypedAddress::Kind::address, "http://127.0.0.1:8080/x.wml"},
      {"localhost/a", TypedAddress::Kind::address, "http://localhost/a"},
      {"localhost:8080", TypedAddress::Kind::address, "http://localhost:8080"},
      {"http://a.example/", TypedAddress::Kind::address, "http://a.example/"},
      {"https://a.example/", TypedAddress::Kind::address, "https://a.example/"},
      {"about:blank", TypedAddress::Kind::address, "about:blank"},
      {"lanyou-res:///start/index.html", TypedAddress::Kind::address, "lanyou-res:///start/index.html"},
      {"hello world", TypedAddress::Kind::not_an_address, ""},
      {"wap example.com", TypedAddress::Kind::address, "http://wap example.com"},
      {"", TypedAddress::Kind::blank, ""},
      {" \t\r\n", TypedAddress::Kind::blank, ""},
  };
  for (const auto& c : cases) {
    const TypedAddress read = web::read_typed_address(c.typed);
    EXPECT_EQ(read.kind, c.kind) << c.typed;
    EXPECT_EQ(read.uri, c.uri) << c.typed;
  }
}

// The bound itself is still accepted and one byte more is refused. The last case, 16 MiB, shows
// that a far larger text gets the same answer.
TEST(ReadTypedAddress, RefusesAddressesLongerThanTheBound) {
  const std::string prefix = "http://wap.example.com/?";
  const struct {
    std::size_t size;
    TypedAddress::Kind kind;
  } cases[] = {
      {web::kMostAddressBytes, TypedAddress::Kind::address},
      {web::kMostAddressBytes + 1, TypedAddress::Kind::too_long},
      {16u << 20, TypedAddress::Kind::too_long},
  };
  for (const auto& c : cases) {
    // Pads the 24-byte prefix with 'a' so that the whole address is exactly c.size bytes. The
    // sizes must not be smaller than the prefix, since the subtraction is unsigned.
    const TypedAddress read = web::read_typed_address(prefix + std::string(c.size - prefix.size(), 'a'));
    EXPECT_EQ(read.kind, c.kind) << c.size;
    // A refused address is not handed back, not even cut short.
    if (c.kind == TypedAddress::Kind::too_long) {
      EXPECT_TRUE(read.uri.empty()) << c.size;
    }
  }
  // Blanks count too: what is too long is refused before it is read at all.
  EXPECT_EQ(web::read_typed_address(std::string(web::kMostAddressBytes + 1, ' ')).kind, TypedAddress::Kind::too_long);
}

// An empty setting and the two placeholder hosts lead to the built-in start page. Other addresses
// come back unchanged, including a loopback one whose path is /wap, so the path alone does not
// mark a placeholder.
TEST(HomePageFor, ShowsTheStartPageInsteadOfThePlaceholder) {
  const struct {
    const char* configured;
    const char* home;
  } cases[] = {
      {"", shell::kStartPageUrl},
      {"http://wap.maker.example/wap", shell::kStartPageUrl},
      {"http://example/wap", shell::kStartPageUrl},
      {"http://127.0.0.1:8080/wap", "http://127.0.0.1:8080/wap"},
      {"http://wap.example.com/", "http://wap.example.com/"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::home_page_for(c.configured), c.home) << c.configured;
}

// With a.zip and a (1).zip taken, a.zip becomes a (2).zip: the number goes before the extension,
// or at the end for a name like README that has none. Folders in a suggestion are dropped, so
// "../../etc/passwd" stays inside the download folder as passwd. When no usable name remains, as
// for "" and "..", the name is "download".
TEST(UniqueDownloadPath, NeverNamesAnExistingFile) {
  test_support::TempDir folder;
  folder.write("a.zip", "");
  folder.write("a (1).zip", "");
  folder.write("README", "");
  const struct {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"a.zip", "a (2).zip"},         {"b.zip", "b.zip"}, {"README", "README (1)"},
      {"../../etc/passwd", "passwd"}, {"", "download"},   {"..", "download"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::unique_download_path(folder.path(), c.suggested), folder.path() / c.name) << c.suggested;
  }
}

}  // namespace
}  // namespace lanyou
