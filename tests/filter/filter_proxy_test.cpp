// Tests of the filtering proxy over real loopback HTTP: an origin server from tests/support,
// libcurl or the curl program as the client. Start with ConvertsEverySpellingOfTheWmlType.
#include "filter/filter_proxy.h"
#include "filter/error_page.h"
#include "filter/page_policy.h"
#include "filter/wap_accept.h"
#include "settings/presets.h"
#include "text/ascii_text.h"

#include "conversion/wml_converter.h"
#include "tests/filter/curl_client.h"
#include "tests/support/bytes.h"
#include "tests/filter/served_page.h"
#include "tests/support/child_process.h"
#include "tests/support/corpus.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/raw_client.h"
#include "tests/support/wbmp_images.h"
#include "tests/support/wbxml_decks.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace lanyou::filter {
namespace {

namespace fs = std::filesystem;
using http_tests::carried_deck;
using http_tests::converted_part;
using http_tests::CurlClient;
using http_tests::Reply;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;
using text::equals_ignoring_ascii_case;

// The proxy's options and the direct conversion in converted() must use the same base, or the byte
// comparisons between them would fail.
constexpr const char* kStyleBase = "lanyou-res:///";

// The deck declares UTF-8 itself and its title holds the UTF-8 bytes of 岚柚, so a wrong choice of
// charset would show in the converted page.
const std::string kPage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\n"
    "<wml><head><meta http-equiv=\"Cache-Control\" content=\"max-age=0\"/></head>\n"
    "<card id=\"main\" title=\"\xE5\xB2\x9A\xE6\x9F\x9A\"><p>Hello <a href=\"next.wml\">next</a></p></card></wml>\n";

// Runs the converter directly, so the tests compare what the proxy serves with the converter's own
// result. They check the proxy's handling, not whether the conversion itself is right.
std::string converted(const std::string& page) { return conversion::ConvertWmlPage(page, kStyleBase).html; }

// The peak resident memory of this process in KiB, after resetting it when the kernel allows.
long reset_peak_memory() {
  // Writing 5 to clear_refs makes Linux reset VmHWM to the current resident size. The temporary
  // stream closes at the end of this statement, so the write has reached the kernel before status
  // is read. If the write is refused, the older, higher peak is returned.
  std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The six characters of "VmHWM:" are skipped. stol then passes over the blanks and stops
    // before " kB".
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

long peak_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

class FilterProxyTest : public ::testing::Test {
 protected:
  // Starts the filtering proxy with its cache in a temporary folder.
  void start_proxy(std::size_t body_cap = kWmlBodyCap, fs::path wbxml_helper = default_wbxml_helper()) {
    FilterProxyOptions options;
    options.exe_path_url = kStyleBase;
    options.cache_folder = cache_.path() / "wml";
    options.body_cap = body_cap;
    options.wbxml_helper = std::move(wbxml_helper);
    options.wbmp_helper = wbmp_helper_;
    proxy_ = std::make_unique<FilterProxy>(std::move(options));
    proxy_->start();
  }
  std::string proxy_address() const { return "127.0.0.1:" + std::to_string(proxy_->port()); }
  // The cache pages once `count` of them are there: the cache's writer thread writes them after
  // the replies have gone out. Gives up, returning what is there, after a few seconds.
  std::vector<fs::path> cache_files_once(std::size_t count) const {
    std::vector<fs::path> files;
    test_support::wait_until([&] { return (files = cache_files()).size() >= count; }, std::chrono::seconds(5),
                             std::chrono::milliseconds(10));
    return files;
  }

  std::vector<fs::path> cache_files() const {
    std::vector<fs::path> files;
    // A folder that does not exist yet counts as an empty cache, because directory_iterator would
    // throw on it.
    if (fs::exists(cache_.path() / "wml")) {
      for (const auto& item : fs::directory_iterator(cache_.path() / "wml")) {
        // Files with another extension are not counted. The order of the result is whatever the
        // directory gives, so tests with several pages must sort or only count.
        if (item.path().extension() == ".htm") files.push_back(item.path());
      }
    }
    return files;
  }

  test_support::TempDir cache_;
  fs::path wbmp_helper_ = default_wbmp_helper();
  std::unique_ptr<FilterProxy> proxy_;
};

TEST_F(FilterProxyTest, ConvertsEverySpellingOfTheWmlType) {
  const std::vector<std::string> types = {
      "text/vnd.wap.wml;charset=UTF-8",
      "text/vnd.wap.wml; charset=UTF-8",
      "text/vnd.wap.wml",
      "text/vnd.wap.wml;charset=utf8",
      "text/vnd.wap.wml; charset=gb2312",
      "Text/VND.WAP.WML",
      "text/plain",
  };
  OriginServer origin([&](const Request& request) {
    const std::size_t index = std::stoul(request.target.substr(1));
    return Response{.headers = {{"Content-Type", types.at(index)}}, .body = kPage};
  });
  start_proxy();
  CurlClient client(proxy_address());

  for (std::size_t i = 0; i < types.size(); ++i) {
    const Reply reply = client.get(origin.url("/" + std::to_string(i)));
    ASSERT_EQ(reply.code, CURLE_OK) << types[i];
    EXPECT_EQ(reply.status, 200);
    if (types[i] == "text/plain") {
      EXPECT_EQ(reply.header("Content-Type"), "text/plain") << types[i];
      EXPECT_TRUE(http_tests::same_bytes(reply.body, kPage)) << types[i];
    } else {
      EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=UTF-8") << types[i];
      EXPECT_TRUE(http_tests::same_bytes(converted_part(reply.body), converted(kPage))) << types[i];
      EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
    }
  }
}

TEST_F(FilterProxyTest, DecodesGzipAndChunkedRepliesOverKeptAliveConnections) {
  OriginServer origin([](const Request& request) {
    Response response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = kPage};
    if (request.target == "/gzip") {
      response.headers.emplace_back("Content-Encoding", "gzip");
      // The tag describes the origin's gzip bytes. It no longer fits the converted page, so the
      // client must not receive it.
      response.headers.emplace_back("ETag", "\"v1\"");
      response.body = test_support::gzip(kPage);
    } else if (request.target == "/chunked") {
      response.chunked = true;
      // Pieces of 17 bytes cut through tags and attribute values, so converting chunk by chunk
      // would give a different page.
      response.chunk_size = 17;
    } else if (request.target == "/chunked-gzip") {
      response.headers.emplace_back("Content-Encoding", "gzip");
      response.body = test_support::gzip(kPage);
      response.chunked = true;
      // The chunks now split the gzip stream itself, so the chunked framing has to be undone
      // before the data is decompressed.
      response.chunk_size = 5;
    }
    return response;
  });
  start_proxy();
  CurlClient client(proxy_address());

  int request_number = 0;
  for (const char* path : {"/gzip", "/chunked", "/chunked-gzip", "/plain"}) {
    const Reply reply = client.get(origin.url(path));
    ASSERT_EQ(reply.code, CURLE_OK) << path;
    EXPECT_TRUE(http_tests::same_bytes(converted_part(reply.body), converted(kPage))) << path;
    EXPECT_FALSE(reply.has_header("Content-Encoding")) << path;
    EXPECT_FALSE(reply.has_header("ETag")) << path;
    EXPECT_FALSE(reply.has_header("Transfer-Encoding")) << path;
    // The first request opens one connection and the other three reuse it, so the expected values
    // are 1, 0, 0, 0.
    EXPECT_EQ(reply.new_connections, request_number++ == 0 ? 1 : 0) << path;
  }
  // The proxy in turn uses a single connection to the origin for all four replies, which needs
  // each body to be read to its exact end.
  EXPECT_EQ(origin.connections(), 1u);
}

// Content codings through the proxy: any number of "identity" layers count for nothing, up to
// kMostCodings others are undone, one field or several; a reply naming more passes on as it came.
TEST_F(FilterProxyTest, UndoesAFewContentCodingsAndPassesMoreOnUnconverted) {
  std::string identities = "identity";
  for (int i = 1; i < 6000; ++i) identities += ", identity";
  const std::string gzip_twice = test_support::gzip(test_support::gzip(kPage));
  std::string gzip_five_times = kPage;
  for (int i = 0; i < 5; ++i) gzip_five_times = test_support::gzip(gzip_five_times);
  OriginServer origin([&](const Request& request) {
    Response response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = kPage};
    if (request.target == "/identity") {
      response.headers.emplace_back("Content-Encoding", identities);
    } else if (request.target == "/gzip-twice") {
      response.headers.emplace_back("Content-Encoding", "gzip");
      response.headers.emplace_back("Content-Encoding", "identity, gzip");
      response.body = gzip_twice;
    } else if (request.target == "/gzip-five-times") {
      response.headers.emplace_back("Content-Encoding", "gzip, gzip, gzip, gzip, gzip");
      response.body = gzip_five_times;
    }
    return response;
  });
  start_proxy();
  CurlClient client(proxy_address());
  for (const char* path : {"/identity", "/gzip-twice"}) {
    const Reply reply = client.get(origin.url(path));
    ASSERT_EQ(reply.code, CURLE_OK) << path;
    EXPECT_TRUE(http_tests::same_bytes(converted_part(reply.body), converted(kPage))) << path;
    EXPECT_FALSE(reply.has_header("Content-Encoding")) << path;
  }
  const Reply passed = client.get(origin.url("/gzip-five-times"));
  ASSERT_EQ(passed.code, CURLE_OK);
  EXPECT_EQ(passed.header("Content-Type"), "text/vnd.wap.wml");
  EXPECT_EQ(passed.header("Content-Encoding"), "gzip, gzip, gzip, gzip, gzip");
  EXPECT_TRUE(http_tests::same_bytes(passed.body, gzip_five_times));
}

TEST_F(FilterProxyTest, KeepsTheRawWmlBytesInTheCacheFolder) {
  // The page declares no charset of its own. Its bytes are GB2312 for 啊 and 你好, so a cache that
  // stored text converted to UTF-8 would differ from it.
  const std::string gb2312_page = "<wml><card title=\"\xB0\xA1\"><p>\xC4\xE3\xBA\xC3</p></card></wml>";
  OriginServer origin([&](const Request&) {
    return Response{.headers = {{"Content-Type", "text/vnd.wap.wml; charset=gb2312"}, {"Content-Encoding", "gzip"}},
                    .body = test_support::gzip(gb2312_page)};
  });
  start_proxy();

  const Reply reply = CurlClient(proxy_address()).get(origin.url("/deck.wml"));

  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=gb2312");
  EXPECT_TRUE(http_tests::same_bytes(converted_part(reply.body), converted(gb2312_page)));
  const auto files = cache_files_once(1);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".htm");
  // The cached bytes are those after gzip is undone but before any conversion of markup or
  // charset.
  EXPECT_EQ(test_support::read_file_bytes(files[0]), gb2312_page);
  struct stat info {};
  ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permissions: only the owner may read and
  // write the page.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FilterProxyTest, ConvertsEveryCorpusPage) {
  std::vector<std::pair<std::string, std::string>> pages;
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  for (const auto& path : test_support::corpus_pages())
    pages.emplace_back(path.filename().string(), test_support::read_file_bytes(path));
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  OriginServer origin([&](const Request& request) {
    for (const auto& [name, bytes] : pages) {
      if (request.target == "/" + name)
        return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = bytes};
    }
    return Response{.status = 404};
  });
  start_proxy();
  CurlClient client(proxy_address());

  for (const auto& [name, bytes] : pages) {
    const Reply reply = client.get(origin.url("/" + name));
    ASSERT_EQ(reply.code, CURLE_OK) << name;
    EXPECT_TRUE(http_tests::same_bytes(converted_part(reply.body), converted(bytes))) << name;
    EXPECT_EQ(carried_deck(reply.body).has_value(), !name.starts_with("098-"))
        << name << ": only the XHTML page has no deck";
    EXPECT_EQ(reply.header("Content-Type").rfind("text/html; charset=", 0), 0u) << name;
  }
  EXPECT_EQ(cache_files_once(pages.size()).size(), pages.size());
}

// A malformed deck comes out converted as ever, followed by the deck element, whose base64
// holds the recovered deck in UTF-8 whatever charset the page was sent in.
TEST_F(FilterProxyTest, AppendsTheRecoveredDeckAfterTheConvertedPage) {
  // The deck contains a bare &, the entity &nbsp; and an unclosed <br>, none of which is
  // well-formed XML without a DTD. The title begins with 蓝 in GB2312.
  const std::string page =
      "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<wml><card id=\"a\" title=\"\xC0\xB6 one\"><p>Tom & Jerry&nbsp;<br>"
      "<a href=\"#b\">next</a></p></card><card id=\"b\"><p>$(name)</p></card></wml>";
  OriginServer origin([&](const Request&) {
    return Response{.headers = {{"Content-Type", "text/vnd.wap.wml; charset=gb2312"}}, .body = page, .chunked = true};
  });
  start_proxy();

  const Reply reply = CurlClient(proxy_address()).get(origin.url("/deck.wml"));

  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=gb2312");
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
  EXPECT_TRUE(http_tests::same_bytes(converted_part(reply.body), converted(page)));
  EXPECT_TRUE(reply.body.ends_with("</script>")) << "the served length covers the appended elements";
  // The title is now 蓝 in UTF-8, & has become &#38;, &nbsp; has become &#160; and <br> is closed.
  // The variable $(name) stays as written.
  EXPECT_EQ(carried_deck(reply.body),
            "<wml><card id=\"a\" title=\"\xE8\x93\x9D one\"><p>Tom &#38; Jerry&#160;<br/><a href=\"#b\">next</a></p>"
            "</card><card id=\"b\"><p>$(name)</p></card></wml>");
}

// A converted page goes out under the policy of converted pages for the nonce its own elements
// carry, made afresh for every response, in place of any policy the site sent for its WML; an
// error page for an undecodable deck is a converted response too. Every other reply keeps its
// headers as they came.
TEST_F(FilterProxyTest, ConvertedPagesAloneCarryThePolicyForTheirOwnNonce) {
  OriginServer origin([](const Request& request) {
    if (request.target == "/page.html") {
      return Response{.headers = {{"Content-Type", "text/html"}, {"Content-Security-Policy", "default-src 'self'"}},
                      .body = "<p>x</p>"};
    }
    const bool broken = request.target == "/broken.wmlc";
    return Response{.headers = {{"Content-Type", broken ? "application/vnd.wap.wmlc" : "text/vnd.wap.wml"},
                                {"Content-Security-Policy", "script-src *"},
                                {"Content-Security-Policy-Report-Only", "script-src 'none'"}},
                    .body = broken ? std::string("\x03\x01") : kPage};
  });
  start_proxy();
  CurlClient client(proxy_address());
  const auto policies = [](const Reply& reply) {
    std::vector<std::string> found;
    for (const auto& [name, value] : reply.headers) {
      if (equals_ignoring_ascii_case(name, "Content-Security-Policy")) found.push_back(value);
    }
    return found;
  };

  std::vector<std::string> nonces;
  for (int load = 0; load < 2; ++load) {
    const Reply deck = client.get(origin.url("/deck.wml"));
    ASSERT_EQ(deck.code, CURLE_OK);
    const std::string marker = "<script type=\"application/x-lanyou-wml-deck\" nonce=\"";
    const auto at = deck.body.find(marker);
    ASSERT_NE(at, std::string::npos) << deck.body;
    const std::string nonce =
        deck.body.substr(at + marker.size(), deck.body.find('"', at + marker.size()) - at - marker.size());
    EXPECT_NE(deck.body.find("<script nonce=\"" + nonce + "\">"), std::string::npos)
        << "the runtime carries the same nonce";
    EXPECT_EQ(policies(deck), std::vector<std::string>{converted_page_policy(nonce)});
    EXPECT_FALSE(deck.has_header("Content-Security-Policy-Report-Only"));
    nonces.push_back(nonce);
  }
  EXPECT_NE(nonces[0], nonces[1]) << "every response has a nonce of its own";
  EXPECT_NE(converted_page_policy(nonces[0]).find("script-src 'nonce-" + nonces[0] + "' 'sha256-"), std::string::npos);

  const Reply broken = client.get(origin.url("/broken.wmlc"));
  ASSERT_EQ(broken.code, CURLE_OK);
  ASSERT_EQ(policies(broken).size(), 1u);
  EXPECT_TRUE(policies(broken)[0].starts_with("script-src 'nonce-")) << policies(broken)[0];

  const Reply html = client.get(origin.url("/page.html"));
  EXPECT_EQ(policies(html), std::vector<std::string>{"default-src 'self'"});
}

// Undeclared pages are read as UTF-8 when their bytes are UTF-8 and as GB2312 otherwise; the
// response's charset parameter, when present, names the charset instead.
TEST_F(FilterProxyTest, ReadsUndeclaredPagesInTheCharsetTheirBytesOrTheResponseName) {
  struct CharsetCase {
    const char* name;
    std::string content_type;
    std::string body;
    std::string served_type;
    bool title_reads_ni;  // the deck's title comes out as the character 你
  };
  const std::vector<CharsetCase> cases = {
      {"undeclared UTF-8 Chinese", "text/vnd.wap.wml",
       "<wml><card title=\"\xE4\xBD\xA0\"><p>\xE5\xA5\xBD</p></card></wml>", "text/html; charset=UTF-8", true},
      {"undeclared GBK Chinese", "text/vnd.wap.wml", "<wml><card title=\"\xC4\xE3\"><p>\xBA\xC3</p></card></wml>",
       "text/html; charset=gb2312", true},
      {"UTF-8 bytes the response calls GBK", "text/vnd.wap.wml; charset=GBK",
       "<wml><card title=\"\xE4\xBD\xA0\"><p>x</p></card></wml>", "text/html; charset=GBK", false},
      {"undeclared bytes the response calls UTF-8", "text/vnd.wap.wml;charset=\"utf-8\"",
       "<wml><card title=\"\xE4\xBD\xA0\"><p>x</p></card></wml>", "text/html; charset=utf-8", true},
  };
  OriginServer origin([&](const Request& request) {
    const CharsetCase& c = cases.at(std::stoul(request.target.substr(1)));
    return Response{.headers = {{"Content-Type", c.content_type}}, .body = c.body};
  });
  start_proxy();
  CurlClient client(proxy_address());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Reply reply = client.get(origin.url("/" + std::to_string(i)));
    ASSERT_EQ(reply.code, CURLE_OK) << cases[i].name;
    EXPECT_EQ(reply.header("Content-Type"), cases[i].served_type) << cases[i].name;
    const auto deck = carried_deck(reply.body);
    ASSERT_TRUE(deck.has_value()) << cases[i].name;
    EXPECT_EQ(deck->find("title=\"\xE4\xBD\xA0\"") != std::string::npos, cases[i].title_reads_ni)
        << cases[i].name << ": " << *deck;
  }
}

std::string wbxml_fixture(const char* name) {
  return test_support::read_file_bytes(fs::path(LANYOU_WBXML_FIXTURES) / name);
}

// A WBXML deck is decoded and then served like a WML deck; one that cannot be decoded gets a
// short page that says so. The raw bytes are cached either way.
TEST_F(FilterProxyTest, ConvertsWbxmlDecksAndExplainsUndecodableOnes) {
  OriginServer origin([&](const Request& request) {
    const char* fixture = request.target == "/deck.wmlc" ? "two_cards.wmlc" : "truncated.wmlc";
    return Response{.headers = {{"Content-Type", "application/vnd.wap.wmlc"}}, .body = wbxml_fixture(fixture)};
  });
  start_proxy();
  CurlClient client(proxy_address());

  const Reply deck = client.get(origin.url("/deck.wmlc"));
  ASSERT_EQ(deck.code, CURLE_OK);
  EXPECT_EQ(deck.header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(deck.header("Content-Length"), std::to_string(deck.body.size()));
  EXPECT_NE(converted_part(deck.body).find("<title>\xE6\xAC\xA2\xE8\xBF\x8E \xE5\x85\x89\xE4\xB8\xB4</title>"),
            std::string_view::npos)
      << deck.body;
  EXPECT_NE(converted_part(deck.body).find("\xE4\xBD\xA0\xE5\xA5\xBD"), std::string_view::npos) << deck.body;
  const auto carried = carried_deck(deck.body);
  ASSERT_TRUE(carried.has_value());
  EXPECT_TRUE(carried->starts_with("<wml><card id=\"one\"")) << *carried;

  const Reply broken = client.get(origin.url("/broken.wmlc"));
  ASSERT_EQ(broken.code, CURLE_OK);
  EXPECT_EQ(broken.status, 200);
  EXPECT_EQ(broken.header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_NE(broken.body.find("无法解码此 WBXML 页面"), std::string::npos) << broken.body;
  EXPECT_NE(broken.body.find("the deck ends inside a string"), std::string::npos) << "the reason: " << broken.body;
  EXPECT_FALSE(carried_deck(broken.body).has_value());

  std::vector<std::string> cached;
  for (const auto& file : cache_files_once(2)) cached.push_back(test_support::read_file_bytes(file));
  std::sort(cached.begin(), cached.end());
  std::vector<std::string> raw = {wbxml_fixture("two_cards.wmlc"), wbxml_fixture("truncated.wmlc")};
  std::sort(raw.begin(), raw.end());
  EXPECT_EQ(cached, raw);
}

// The decks that took the whole browser down (an entity that makes libwbxml2 assert, nesting that
// overflows its stack, attributes it takes minutes over) each cost one error page that names the
// problem, and the proxy goes on to serve the next deck.
TEST_F(FilterProxyTest, AnswersHostileWbxmlDecksWithAnErrorPageAndGoesOn) {
  const struct {
    const char* path;
    std::string deck;
    const char* reason;
  } cases[] = {
      {"/entity.wmlc", test_support::entity_past_limit_deck(), "an entity of 0x80000000 or more"},
      {"/deep.wmlc", test_support::nested_wbxml_deck(50000), "elements nested deeper than 1000"},
      {"/attributes-40000.wmlc", test_support::wbxml_deck_with_attributes(40000),
       "an element with more than 1000 attributes"},
      {"/attributes-200000.wmlc", test_support::wbxml_deck_with_attributes(200000),
       "an element with more than 1000 attributes"},
  };
  OriginServer origin([&](const Request& request) {
    std::string body = wbxml_fixture("two_cards.wmlc");
    for (const auto& c : cases) {
      if (request.target == c.path) body = c.deck;
    }
    return Response{.headers = {{"Content-Type", "application/vnd.wap.wmlc"}}, .body = body};
  });
  start_proxy();
  CurlClient client(proxy_address());
  for (const auto& c : cases) {
    const Reply refused = client.get(origin.url(c.path));
    ASSERT_EQ(refused.code, CURLE_OK) << c.path;
    EXPECT_EQ(refused.status, 200) << c.path;
    EXPECT_NE(refused.body.find("<h1>无法解码此 WBXML 页面</h1>"), std::string::npos) << c.path << ": " << refused.body;
    EXPECT_NE(refused.body.find(c.reason), std::string::npos) << c.path << ": " << refused.body;
    const Reply next = client.get(origin.url("/deck.wmlc"));
    ASSERT_EQ(next.code, CURLE_OK) << "after " << c.path;
    const auto carried = carried_deck(next.body);
    ASSERT_TRUE(carried.has_value()) << "after " << c.path;
    EXPECT_TRUE(carried->starts_with("<wml><card id=\"one\"")) << *carried;
  }
}

// A helper that crashes, hangs or spins on a deck the walk lets through (here a stand-in helper
// that does so for real, as its input says) costs that deck one error page naming the failure;
// the proxy stays up and serves the next page.
TEST_F(FilterProxyTest, AnswersADeckThatBreaksTheDecoderWithAnErrorPageAndGoesOn) {
  const struct {
    const char* word;
    const char* reason;
  } cases[] = {
      {"abort", "the decoder crashed (ABRT)"},
      {"sleep", "the decoder took longer than 5000 ms"},
      {"spin", "the decoder used more than 2 s of processor time"},
  };
  OriginServer origin([&](const Request& request) {
    if (request.target == "/page.wml")
      return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = kPage};
    const std::string word = request.target.substr(1);
    return Response{.headers = {{"Content-Type", "application/vnd.wap.wmlc"}},
                    .body = test_support::wbxml_deck("\x7f\x03" + word + std::string("\0\x01", 2))};
  });
  start_proxy(kWmlBodyCap, LANYOU_STAND_IN_DECODER);
  CurlClient client(proxy_address());
  for (const auto& c : cases) {
    const Reply broken = client.get(origin.url(std::string("/") + c.word));
    ASSERT_EQ(broken.code, CURLE_OK) << c.word;
    EXPECT_NE(broken.body.find("<h1>无法解码此 WBXML 页面</h1>"), std::string::npos) << c.word << ": " << broken.body;
    EXPECT_NE(broken.body.find(c.reason), std::string::npos) << c.word << ": " << broken.body;
    const Reply next = client.get(origin.url("/page.wml"));
    ASSERT_EQ(next.code, CURLE_OK) << "after " << c.word;
    EXPECT_TRUE(next.body.starts_with(converted(kPage))) << "after " << c.word;
  }
}

// WBMP images arrive as PNG, also when the server names another image type and the image is of
// a phone's size; a WBMP that is cut short, absurdly large or that the helper cannot draw, and
// every other image, pass on as they came (a broken image stays a broken image), and the proxy
// serves the next request.
TEST_F(FilterProxyTest, DrawsWbmpImagesAsPngAndPassesBrokenOnesAsTheyCame) {
  const std::vector<std::string> pattern = {"#.#.#.#.#.", "..........", "##......##"};
  const std::string wbmp = test_support::wbmp_image(pattern);
  // 1000 x 600: larger than any phone image under another type, a fine WBMP under its own.
  const std::vector<std::string> large(600, std::string(500, '#') + std::string(500, '.'));
  const std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
  const struct {
    const char* path;
    const char* type;
    std::string body;
    std::vector<std::string> drawn;  // the PNG's pixels; none when it passes as it came
  } cases[] = {
      {"/a.wbmp", "image/vnd.wap.wbmp", wbmp, pattern},
      {"/b.gif", "image/gif", wbmp, pattern},
      {"/large.wbmp", "image/vnd.wap.wbmp", test_support::wbmp_image(large), large},
      {"/large.gif", "image/gif", test_support::wbmp_image(large), {}},
      {"/cut.wbmp", "image/vnd.wap.wbmp", wbmp.substr(0, wbmp.size() - 1), {}},
      {"/huge.wbmp", "image/vnd.wap.wbmp", test_support::wbmp_header(100000, 100000) + "\xFF\xFF", {}},
      {"/real.gif", "image/gif", gif, {}},
  };
  OriginServer origin([&](const Request& request) {
    for (const auto& c : cases) {
      if (request.target == c.path) return Response{.headers = {{"Content-Type", c.type}}, .body = c.body};
    }
    return Response{.status = 404};
  });
  start_proxy();
  CurlClient client(proxy_address());
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const Reply reply = client.get(origin.url(c.path));
      ASSERT_EQ(reply.code, CURLE_OK) << c.path;
      EXPECT_EQ(reply.status, 200) << c.path;
      if (!c.drawn.empty()) {
        EXPECT_EQ(reply.header("Content-Type"), "image/png") << c.path;
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size())) << c.path;
        EXPECT_TRUE(test_support::png_rows(reply.body) == c.drawn) << c.path;
      } else {
        EXPECT_EQ(reply.header("Content-Type"), c.type) << c.path;
        EXPECT_TRUE(http_tests::same_bytes(reply.body, c.body)) << c.path;
      }
    }
  }
  EXPECT_TRUE(cache_files().empty());

  // A helper that cannot run leaves the image as it came.
  wbmp_helper_ = "/nonexistent/lanyou-wbmp";
  start_proxy();
  CurlClient other(proxy_address());
  const Reply undrawn = other.get(origin.url("/a.wbmp"));
  ASSERT_EQ(undrawn.code, CURLE_OK);
  EXPECT_EQ(undrawn.header("Content-Type"), "image/vnd.wap.wbmp");
  EXPECT_TRUE(http_tests::same_bytes(undrawn.body, wbmp));
}

TEST_F(FilterProxyTest, PassesOtherRepliesAndOversizedWmlThroughUnchanged) {
  const std::string html("<html><body><wml>not a WML reply</wml>\xFF\x00\x01</body></html>", 55);
  const std::string big_wml = "<wml><card><p>" + std::string(200 * 1024, 'x') + "</p></card></wml>";
  OriginServer origin([&](const Request& request) {
    if (request.target == "/html") return Response{.headers = {{"Content-Type", "text/html"}}, .body = html};
    if (request.target == "/big.wml") {
      return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = big_wml, .chunked = true};
    }
    return Response{.headers = {{"Content-Type", "application/vnd.wap.xhtml+xml; charset=utf-8"}}, .body = kPage};
  });
  start_proxy(64 * 1024);
  CurlClient client(proxy_address());

  const Reply page = client.get(origin.url("/html"));
  EXPECT_EQ(page.header("Content-Type"), "text/html");
  EXPECT_TRUE(http_tests::same_bytes(page.body, html));

  const Reply big = client.get(origin.url("/big.wml"));
  ASSERT_EQ(big.code, CURLE_OK);
  EXPECT_EQ(big.header("Content-Type"), "text/vnd.wap.wml");
  EXPECT_TRUE(http_tests::same_bytes(big.body, big_wml));
  EXPECT_TRUE(cache_files().empty());

  const Reply xhtml = client.get(origin.url("/wap2"));
  EXPECT_EQ(xhtml.header("Content-Type"), "application/xhtml+xml; charset=utf-8");
  EXPECT_TRUE(http_tests::same_bytes(xhtml.body, kPage));
}

TEST_F(FilterProxyTest, StreamsALargeBinaryWithBoundedMemory) {
  constexpr std::uint64_t kSize = 256ull * 1024 * 1024;
  OriginServer origin([](const Request&) {
    return Response{.headers = {{"Content-Type", "application/octet-stream"}}, .streamed_size = kSize};
  });
  start_proxy();
  CurlClient client(proxy_address());
  // Taken once the servers and the client exist, so that their start-up does not count towards the
  // growth.
  const long peak_before = reset_peak_memory();

  std::uint64_t received = 0;
  bool same = true;
  const Reply reply = client.get_streamed(origin.url("/big.bin"), [&](std::string_view piece) {
    // received is the offset of this piece in the whole body, so the comparison must come before
    // it is advanced. Lost, repeated or swapped data then fails the comparison.
    same = same && piece == test_support::pattern_bytes(received, piece.size());
    received += piece.size();
  });

  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(received, kSize);
  EXPECT_TRUE(same);
  // Origin, proxy and client share this process, so the limit of 64 MiB covers all three. A proxy
  // that buffered the whole 256 MiB body would exceed it.
  EXPECT_LT(peak_memory() - peak_before, 64 * 1024) << "KiB of peak memory growth";
}

// The resident memory of another process, and the most it has had, in KiB.
struct ResidentMemory {
  long now = 0;
  long peak = 0;
};

// Both figures stay 0 when the status file cannot be read. The peak is not reset here, so it
// counts from the start of the process.
ResidentMemory resident_memory(pid_t pid) {
  ResidentMemory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) memory.now = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) memory.peak = std::stol(line.substr(6));
  }
  return memory;
}

// A UTF-8 deck of about `size` bytes: cards of Chinese text with links.
std::string big_deck(std::size_t size) {
  std::string deck = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wml>\n";
  // The size is tested before each card is added, so the deck exceeds the request by less than one
  // card plus the closing tag.
  for (int n = 1; deck.size() < size; ++n) {
    const std::string id = std::to_string(n);
    deck += "<card id=\"c" + id + "\" title=\"\xE9\xA6\x96\xE9\xA1\xB5\"><p>\xE4\xBB\x8A\xE6\x97\xA5 " + id +
            " <a href=\"n.wml?id=" + id + "\">next</a></p></card>\n";
  }
  return deck + "</wml>\n";
}

// Twenty clients fetch 6 MB WML pages at once through a filtering proxy that runs in a child
// process, so the measure is its memory alone. Its peak stays within the cap on buffered
// responses plus the working memory of the conversions that run at once, and after the burst
// its resident memory comes back to near what it was before.
TEST(FilterProxyMemory, ABurstOfBigPagesStaysBoundedAndItsMemoryComesBack) {
  test_support::TempDir cache;
  int port_pipe[2];
  ASSERT_EQ(::pipe(port_pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(port_pipe[0]);
    FilterProxyOptions options;
    options.exe_path_url = kStyleBase;
    options.cache_folder = cache.path() / "wml";
    FilterProxy proxy(std::move(options));
    proxy.start();
    const std::uint16_t port = proxy.port();
    [[maybe_unused]] const auto written = ::write(port_pipe[1], &port, sizeof port);
    for (;;) ::pause();
  }
  ::close(port_pipe[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(::read(port_pipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(port_pipe[0]);
  const std::string proxy = "127.0.0.1:" + std::to_string(port);

  const std::string deck = big_deck(6'000'000);
  OriginServer origin([&deck](const Request& request) {
    return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}},
                    .body = request.target == "/small.wml" ? kPage : deck};
  });
  // One small page first, so what every conversion loads once is in the figure before.
  ASSERT_EQ(test_support::run_curl({"-sS", "-o", "/dev/null", "-x", proxy, origin.url("/small.wml")}).exit_code, 0);
  const ResidentMemory before = resident_memory(child);

  std::vector<std::unique_ptr<test_support::ChildProcess>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{"curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "40", "-x",
                                 proxy, origin.url("/big.wml")}));
  }
  for (auto& client : clients) {
    EXPECT_EQ(client->wait_for_exit(std::chrono::seconds(45)), 0);
    EXPECT_EQ(client->stdout_text(), "200");
  }
  // The memory goes back as the last response of the burst lets go of it, and as the cache's
  // writer lets go of the raw pages it still had to write, soon after. What may stay is the
  // allocator's own state and the threads' caches: a few MiB (up to about 10 in runs here),
  // against the hundreds of MiB the burst held.
  constexpr long kKeptAfterwards = 32 * 1024;
  ResidentMemory after;
  test_support::wait_until([&] { return (after = resident_memory(child)).now - before.now < kKeptAfterwards; },
                           std::chrono::seconds(10), std::chrono::milliseconds(100));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  std::printf("resident memory: %ld KiB before, peak %ld KiB, %ld KiB after the burst\n", before.now, after.peak,
              after.now);
  // Unbounded, all twenty pages and their converted pages would be held at once, beside the
  // working memory of the conversions.
  EXPECT_LT(after.peak - before.now, 512 * 1024) << "KiB of growth at the peak";
  EXPECT_LT(after.now - before.now, kKeptAfterwards) << "KiB still held after the burst";
}

TEST_F(FilterProxyTest, ABrokenDownloadDeliversNothingConverted) {
  OriginServer origin([](const Request&) {
    // The origin stops halfway through the deck, so the proxy has seen a valid beginning but never
    // the end.
    return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = kPage, .break_after = kPage.size() / 2};
  });
  start_proxy();

  const Reply reply = CurlClient(proxy_address()).get(origin.url("/broken.wml"));

  // The client has to notice the failure. A shorter page that ended normally would look complete.
  EXPECT_NE(reply.code, CURLE_OK);
  EXPECT_EQ(reply.body.find("<html"), std::string::npos);
  EXPECT_EQ(reply.body.find("ruzozadav_submit"), std::string::npos);
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(FilterProxyTest, AnswersAnUnreachableOriginOrCompanionWith502) {
  OriginServer origin;
  start_proxy();
  const std::string closed = test_support::unused_address();
  const struct {
    const char* name;
    // nullopt lets the proxy contact the origin directly, while an address sends requests through
    // that companion.
    std::optional<std::string> upstream;
    std::string url;
  } cases[] = {
      {"origin down", std::nullopt, "http://" + closed + "/"},
      {"companion down", closed, origin.url("/")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(proxy_->set_upstream(c.upstream));
    // curl exits with 0 on a 502 because --fail is not given. The -w text adds a newline and three
    // digits to whatever body came.
    const auto result = test_support::run_curl({"-x", proxy_address(), "-w", "\n%{http_code}", c.url});
    ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
    EXPECT_EQ(result.out.substr(result.out.size() - 3), "502") << c.name;
    // Those added characters make up exactly 4, so a longer output means that the page was not
    // empty.
    EXPECT_GT(result.out.size(), 4u) << c.name << ": a short readable page";
  }
  // The origin is running in the second case, so this shows that the proxy does not fall back to a
  // direct connection when the companion is down.
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(FilterProxyTest, ExplainsEachFailureOnAPageInChinese) {
  start_proxy();
  const std::string closed = test_support::unused_address();
  const struct {
    const char* name;
    std::string url;
    const char* heading;
    const char* reason;
  } cases[] = {
      {"refused port", "http://" + closed + "/a.wml", "无法连接到网站", "connection refused"},
      {"unknown host", "http://no-such-host.invalid/a.wml", "找不到这个网站", "cannot resolve"},
  };
  for (const auto& c : cases) {
    // "-D -" writes the response headers to standard output, so the status line, the type and the
    // page are all searched in result.out.
    const auto result = test_support::run_curl({"-x", proxy_address(), "-D", "-", c.url});
    ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
    EXPECT_NE(result.out.find("HTTP/1.1 502"), std::string::npos) << c.name;
    EXPECT_NE(result.out.find("text/html; charset=utf-8"), std::string::npos) << c.name;
    EXPECT_NE(result.out.find(c.heading), std::string::npos) << c.name << ": " << result.out;
    EXPECT_NE(result.out.find(c.reason), std::string::npos) << c.name << ": the technical reason in small print";
    // The link's host and its path are looked for separately, which leaves out the port between
    // them in the refused case.
    EXPECT_NE(result.out.find("<a id=\"retry\" href=\"http://" + filter::host_of(c.url)), std::string::npos) << c.name;
    EXPECT_NE(result.out.find("/a.wml\">重试</a>"), std::string::npos) << c.name;
    EXPECT_NE(result.out.find(std::string(kStyleBase) + "style/main.css"), std::string::npos) << c.name;
  }
}

TEST_F(FilterProxyTest, AdvertisesWmlInTheAcceptHeaderOfPageLoads) {
  OriginServer origin;
  start_proxy();
  const std::string page_accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  const struct {
    const char* sent;
    std::string seen;
  } cases[] = {
      {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
       page_accept +
           ", text/vnd.wap.wml, application/vnd.wap.wmlc, text/vnd.wap.wmlscript, application/vnd.wap.wmlscriptc"},
      {"image/png,image/*;q=0.8", "image/png,image/*;q=0.8"},
      {"text/css,*/*;q=0.1", "text/css,*/*;q=0.1"},
      {"text/vnd.wap.wml, text/html", "text/vnd.wap.wml, text/html"},
  };
  for (const auto& c : cases) {
    const auto result =
        test_support::run_curl({"-x", proxy_address(), "-H", std::string("Accept: ") + c.sent, origin.url("/p")});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(origin.requests().back().header("Accept"), c.seen) << c.sent;
  }
}

// A page load names the WAP types with the user agent of every phone and tablet preset, and not
// with the PC preset's: a site that chooses by Accept serves the PC identity its HTML.
TEST_F(FilterProxyTest, AdvertisesWmlOnlyForThePhoneAndTabletPresets) {
  OriginServer origin;
  start_proxy();
  const std::string page_accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  for (const settings::Preset& preset : settings::kPresets) {
    const auto result = test_support::run_curl(
        {"-x", proxy_address(), "-A", preset.user_agent, "-H", "Accept: " + page_accept, origin.url("/p")});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const Request seen = origin.requests().back();
    ASSERT_EQ(seen.header("User-Agent"), preset.user_agent);
    const bool pc = preset.number == settings::kPcPresetNumber;
    EXPECT_EQ(seen.header("Accept"), pc ? page_accept : page_accept + ", " + std::string(kWapAcceptTypes))
        << "preset " << preset.number;
  }
}

}  // namespace
}  // namespace lanyou::filter
