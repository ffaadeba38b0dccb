// Framing rules of the proxy engine: where a body ends (chunked or counted) and which request
// targets a proxy accepts. Start reading at ChunkedBodies.
#include <gtest/gtest.h>

#include "proxy/proxy_body.h"
#include "proxy/proxy_http.h"

namespace lanyou::proxy {
namespace {

struct ChunkCase {
  const char* name;
  std::string raw;      // the body's bytes as sent, followed by bytes of the next message
  std::size_t length;   // how many of them belong to the body
  std::string content;  // the body without chunk framing
  bool fails;
};

// Feeds `raw` in pieces of `step` bytes, as it may arrive from a socket.
std::size_t feed(BodyCursor& cursor, const std::string& raw, std::size_t step, std::string& decoded) {
  std::size_t used = 0;
  while (used < raw.size() && !cursor.done() && !cursor.failed()) {
    const std::size_t piece = std::min(step, raw.size() - used);
    const std::size_t n = cursor.take(std::string_view(raw).substr(used, piece), &decoded);
    used += n;
    if (n < piece) break;
  }
  return used;
}

TEST(BodyCursor, ChunkedBodies) {
  const std::vector<ChunkCase> cases = {
      {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\nNEXT", 26, "hello world", false},
      {"extension and upper-case size", "A;name=value\r\n0123456789\r\n0\r\n\r\n", 31, "0123456789", false},
      {"trailer fields", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\nGET", 34, "abc", false},
      {"empty body", "0\r\n\r\nGET / HTTP/1.1", 5, "", false},
      {"not hex", "zz\r\n", 0, "", true},
      {"missing size", "\r\n", 0, "", true},
      {"no CRLF after data", "3\r\nabcX", 6, "abc", true},
      {"size overflow", "fffffffffffffffff\r\n", 16, "", true},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.raw.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step));
      BodyCursor cursor({BodyFraming::Kind::chunked});
      std::string decoded;
      const std::size_t used = feed(cursor, c.raw, step, decoded);
      EXPECT_EQ(cursor.failed(), c.fails);
      EXPECT_EQ(cursor.done(), !c.fails);
      EXPECT_EQ(used, c.length);
      EXPECT_EQ(decoded, c.content);
    }
  }
}

TEST(BodyCursor, CountedAndOpenEndedBodies) {
  BodyCursor counted({BodyFraming::Kind::length, 10});
  EXPECT_EQ(counted.take("0123"), 4u);
  counted.advance(5);  // moved elsewhere, as spliced bytes are
  EXPECT_EQ(counted.remaining_length(), 1u);
  EXPECT_EQ(counted.take("9NEXT"), 1u);
  EXPECT_TRUE(counted.done());
  EXPECT_EQ(counted.content_size(), 10u);

  BodyCursor open({BodyFraming::Kind::until_close});
  EXPECT_EQ(open.take("everything"), 10u);
  EXPECT_FALSE(open.done());
  EXPECT_TRUE(open.ends_at_close());

  EXPECT_TRUE(BodyCursor({BodyFraming::Kind::none}).done());
  EXPECT_TRUE(BodyCursor({BodyFraming::Kind::length, 0}).done());
}

TEST(ProxyTargets, AbsoluteUrlsAndAuthorities) {
  struct Case {
    const char* target;
    bool valid;
    const char* authority;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"http://Example.COM/a?b=1", true, "example.com:80", "/a?b=1"},
      {"HTTP://example.com:8080", true, "example.com:8080", "/"},
      {"http://example.com?q", true, "example.com:80", "/?q"},
      {"http://[::1]:81/x#frag", true, "[::1]:81", "/x"},
      {"http://user:pw@example.com/", false, "", ""},
      {"https://example.com/", false, "", ""},
      {"/relative", false, "", ""},
      {"http://example.com:0/", false, "", ""},
      {"http://example.com:99999/", false, "", ""},
      {"http://exa mple.com/", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto url = parse_absolute_http_url(c.target);
    ASSERT_EQ(url.has_value(), c.valid);
    if (!url) continue;
    EXPECT_EQ(url->authority(), c.authority);
    EXPECT_EQ(url->path, c.path);
  }
  EXPECT_EQ(parse_authority("example.com:443")->authority(), "example.com:443");
  EXPECT_FALSE(parse_authority("example.com"));
}

}  // namespace
}  // namespace lanyou::proxy
