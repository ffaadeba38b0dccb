// Tests of the media-type tests, body decoding and header rewriting of the filtering proxy.
// Each group is a table of cases; the compress helper makes the coded bodies.
#include "filter/wml_response.h"
#include "tests/support/bytes.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace lanyou::filter {
namespace {

namespace http = boost::beast::http;

using test_support::compress;

// The buffer starts at the encoder's worst-case size, so the one-shot call has room for the whole
// stream. The failure check is EXPECT and not ASSERT because a gtest ASSERT returns without a
// value, which a function returning a string cannot do.
std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  // The encoder reads size as the room available and overwrites it with the bytes written, so the
  // resize below must come after the call to cut off the unused zero bytes.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(MediaType, RecognisesEverySpellingOfWml) {
  // The false rows rule out shortcuts: a prefix match would accept "text/vnd.wap.wmlscript" and
  // "text/vnd.wap.wmlc", and a search of the whole value would accept the html row, whose charset
  // parameter contains the name. The true rows need case and surrounding spaces ignored.
  const struct {
    const char* content_type;
    bool wml;
  } cases[] = {
      {"text/vnd.wap.wml;charset=UTF-8", true},
      {"text/vnd.wap.wml; charset=UTF-8", true},
      {"text/vnd.wap.wml", true},
      {"text/vnd.wap.wml;charset=utf8", true},
      {"text/vnd.wap.wml; charset=gb2312", true},
      {"TEXT/VND.WAP.WML", true},
      {"  text/vnd.wap.wml ;charset=gbk", true},
      {"text/vnd.wap.wmlscript", false},
      {"text/vnd.wap.wmlc", false},
      {"text/plain", false},
      {"text/html; charset=vnd.wap.wml", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_wml_media_type(c.content_type), c.wml) << c.content_type;
}

TEST(MediaType, RecognisesWbxmlDecksAndReadsTheCharsetParameter) {
  EXPECT_TRUE(is_wmlc_media_type("application/vnd.wap.wmlc"));
  EXPECT_TRUE(is_wmlc_media_type(" Application/VND.WAP.WMLC ; charset=utf-8"));
  EXPECT_FALSE(is_wmlc_media_type("application/vnd.wap.wmlscriptc"));
  EXPECT_FALSE(is_wmlc_media_type("text/vnd.wap.wml"));

  // The parameter name matches in any case but must match whole, so "mycharset" does not count.
  // The value keeps its case and loses its quotes, and a "charset" without "=" reads as empty.
  const std::pair<const char*, const char*> cases[] = {
      {"text/vnd.wap.wml", ""},
      {"text/vnd.wap.wml; charset=gb2312", "gb2312"},
      {"text/vnd.wap.wml;CHARSET=UTF-8", "UTF-8"},
      {"text/vnd.wap.wml; level=1 ; charset=\"big5\"", "big5"},
      {"text/vnd.wap.wml; mycharset=koi8-r", ""},
      {"text/vnd.wap.wml; charset", ""},
  };
  for (const auto& [content_type, charset] : cases) EXPECT_EQ(charset_parameter(content_type), charset) << content_type;
}

TEST(MediaType, RelabelsWapXhtmlAndKeepsParameters) {
  EXPECT_TRUE(is_wap_xhtml_media_type("application/vnd.wap.xhtml+xml"));
  EXPECT_TRUE(is_wap_xhtml_media_type("Application/VND.WAP.XHTML+XML; charset=utf-8"));
  EXPECT_FALSE(is_wap_xhtml_media_type("application/xhtml+xml"));
  // The type alone is replaced; what follows it, from the ";" on, is carried over unchanged.
  EXPECT_EQ(relabel_wap_xhtml("application/vnd.wap.xhtml+xml"), "application/xhtml+xml");
  EXPECT_EQ(relabel_wap_xhtml("application/vnd.wap.xhtml+xml; charset=utf-8"), "application/xhtml+xml; charset=utf-8");
}

TEST(DecodeContent, UndoesEachCoding) {
  const std::string page = "<wml><card id=\"a\"><p>" + std::string(5000, 'x') + "</p></card></wml>";
  const struct {
    const char* name;
    std::string body;
    // Codings are listed in the order they were applied, so decoding runs from the last to the
    // first: for "deflate, gzip" the outer gzip layer comes off before the zlib one. A null here
    // selects the long identity list built below the table.
    const char* encoding;
  } cases[] = {
      {"none", page, ""},
      {"identity", page, "identity"},
      {"gzip", compress(page, 15 + 16), "gzip"},
      {"x-gzip in capitals", compress(page, 15 + 16), "X-GZIP"},
      {"zlib deflate", compress(page, 15), "deflate"},
      {"bare deflate", compress(page, -15), "deflate"},
      {"brotli", brotli(page), "br"},
      {"two codings", compress(compress(page, 15), 15 + 16), "deflate, gzip"},
      {"two gzip members", compress(page.substr(0, 100), 15 + 16) + compress(page.substr(100), 15 + 16), "gzip"},
      {"6000 identity layers", page, nullptr},
      {"identity and empty entries between three codings", compress(compress(compress(page, 15 + 16), 15), 15 + 16),
       "identity, gzip,,identity, deflate ,gzip, identity"},
  };
  // The string already holds one entry, so the loop starts at 1 and adds 5999 more to make 6000.
  // Identity entries must not use up the limit on codings, which the refusal test shows four gzip
  // layers exceed.
  std::string identities = "identity";
  for (int i = 1; i < 6000; ++i) identities += ", identity";
  for (const auto& c : cases) {
    const auto decoded = decode_content(c.body, c.encoding ? c.encoding : identities, kWmlBodyCap);
    // ASSERT stops the test here, since the next line would dereference an empty optional.
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(*decoded, page) << c.name;
  }
}

TEST(DecodeContent, RefusesWhatItCannotDecodeWhole) {
  // A run of one letter compresses to far less than its 100000 bytes, so in the rows capped at
  // 99999 it is the decoded size that breaks the limit, by a single byte, and not the size of the
  // coded body.
  const std::string page(100000, 'w');
  const std::string gzipped = compress(page, 15 + 16);
  const std::string brotlied = brotli(page);
  // Each row must give no result at all, never the part decoded before the fault. In "four
  // codings" the body is well formed: gzipped is already one layer and three more calls wrap it,
  // so the number of layers alone causes the refusal.
  const struct {
    const char* name;
    std::string body;
    const char* encoding;
    std::size_t cap;
  } cases[] = {
      {"unknown coding", page, "zstd", kWmlBodyCap},
      {"corrupt gzip", "not gzip at all", "gzip", kWmlBodyCap},
      {"gzip cut short", gzipped.substr(0, gzipped.size() / 2), "gzip", kWmlBodyCap},
      {"empty gzip", "", "gzip", kWmlBodyCap},
      {"gzip that grows past the cap", gzipped, "gzip", page.size() - 1},
      {"brotli cut short", brotlied.substr(0, brotlied.size() / 2), "br", kWmlBodyCap},
      {"brotli that grows past the cap", brotlied, "br", page.size() - 1},
      {"brotli with bytes after its end", brotlied + "x", "br", kWmlBodyCap},
      {"plain body past the cap", page, "", page.size() - 1},
      {"identity body past the cap", page, "identity, identity", page.size() - 1},
      {"four codings", compress(compress(compress(gzipped, 15 + 16), 15 + 16), 15 + 16), "gzip, gzip, gzip, gzip",
       kWmlBodyCap},
      {"an unknown coding among identities", page, "identity, zstd, identity", kWmlBodyCap},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_content(c.body, c.encoding, c.cap)) << c.name;
}

TEST(DecodeContent, ReadsEveryContentEncodingFieldAsOneList) {
  boost::beast::http::fields header;
  EXPECT_EQ(content_codings(header), "");
  header.insert(boost::beast::http::field::content_encoding, "gzip");
  header.insert(boost::beast::http::field::content_type, "text/vnd.wap.wml");
  // insert adds a second field of the same name, where set would replace the first. The values are
  // joined by a bare comma in field order, which keeps the order the codings were applied in.
  header.insert(boost::beast::http::field::content_encoding, "identity, br");
  EXPECT_EQ(content_codings(header), "gzip,identity, br");
}

TEST(ServedCharset, NamesThePageCharsetOrGbk) {
  // The name ends up in a Content-Type parameter, so one holding a quote or ";" could change the
  // header's meaning and gives way to GBK, as an empty one does. Accepted names keep their
  // spelling.
  const struct {
    const char* page_charset;
    const char* served;
  } cases[] = {
      {"UTF-8", "UTF-8"},   {"utf-8", "utf-8"},
      {"gb2312", "gb2312"}, {"iso-8859-1", "iso-8859-1"},
      {"", "GBK"},          {"UTF-8\" standalone=\"yes", "GBK"},
      {"a;b", "GBK"},
  };
  for (const auto& c : cases) EXPECT_EQ(served_charset(c.page_charset), c.served) << c.page_charset;
}

TEST(ConvertedHeader, DescribesTheNewBodyOnly) {
  // The header starts with fields tied to the old body's bytes (coding, length, validator,
  // digests, ranges) beside two that hold for the response whatever its body.
  http::fields header;
  header.set(http::field::content_type, "text/vnd.wap.wml; charset=utf-8");
  header.set(http::field::content_encoding, "gzip");
  header.set(http::field::content_length, "123");
  header.set(http::field::etag, "\"abc\"");
  header.set(http::field::content_md5, "Q2hlY2sgSW50ZWdyaXR5IQ==");
  header.set("Content-Digest", "sha-256=:x:");
  header.set(http::field::accept_ranges, "bytes");
  header.set(http::field::set_cookie, "session=1");
  header.set(http::field::cache_control, "no-cache");

  make_converted_header(header, "UTF-8", 4567);

  EXPECT_EQ(header[http::field::content_type], "text/html; charset=UTF-8");
  EXPECT_EQ(header[http::field::content_length], "4567");
  for (const auto field :
       {http::field::content_encoding, http::field::etag, http::field::content_md5, http::field::accept_ranges}) {
    // count tells a removed field from one left with an empty value, which reading it with []
    // would not.
    EXPECT_EQ(header.count(field), 0u) << field;
  }
  EXPECT_EQ(header.count("Content-Digest"), 0u);
  EXPECT_EQ(header[http::field::set_cookie], "session=1");
  EXPECT_EQ(header[http::field::cache_control], "no-cache");
}

}  // namespace
}  // namespace lanyou::filter
