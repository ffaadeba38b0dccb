// Tests of scan_wbxml, the walk that stands before libwbxml2, and of decode_wbxml with it: what
// it refuses and why, and that real decks pass. Start with RefusesWhatLibwbxml2CannotSurvive.
#include "deck/wbxml_scan.h"

#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"
#include "tests/support/wbxml_decks.h"

#include <gtest/gtest.h>
#include <wbxml/wbxml.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace lanyou::deck {
namespace {

using test_support::wbxml_deck;

// Reads a stored deck byte for byte from the directory that the build names in
// LANYOU_WBXML_FIXTURES, so the tests do not depend on the working directory.
std::string fixture(const char* name) {
  return test_support::read_file_bytes(std::filesystem::path(LANYOU_WBXML_FIXTURES) / name);
}

// Deleter for the unique_ptr in compiled, so that each return after the encoder is created also
// destroys it.
struct EncoderDestroy {
  void operator()(WBXMLConvXML2WBXML* encoder) const { wbxml_conv_xml2wbxml_destroy(encoder); }
};

// A deck compiled to WBXML 1.3 by libwbxml2's own encoder, with or without a string table;
// empty when it refuses the deck.
std::string compiled(const std::string& xml, bool string_table) {
  // The C interface hands the encoder back through a pointer argument, so it lands in a raw
  // pointer first and gets its owner only once creation has succeeded.
  WBXMLConvXML2WBXML* created = nullptr;
  if (wbxml_conv_xml2wbxml_create(&created) != WBXML_OK) return {};
  std::unique_ptr<WBXMLConvXML2WBXML, EncoderDestroy> encoder(created);
  wbxml_conv_xml2wbxml_set_version(encoder.get(), WBXML_VERSION_13);
  if (!string_table) wbxml_conv_xml2wbxml_disable_string_table(encoder.get());
  // The run call takes a pointer to non-const bytes, so it gets a copy and the caller's text
  // cannot change.
  std::string input = xml;
  WB_UTINY* out = nullptr;
  WB_ULONG length = 0;
  const WBXMLError code = wbxml_conv_xml2wbxml_run(encoder.get(), reinterpret_cast<WB_UTINY*>(input.data()),
                                                   static_cast<WB_ULONG>(input.size()), &out, &length);
  // The output buffer gets its owner before the result code is looked at, so the early return
  // below frees it too. A unique_ptr that holds null never calls free.
  std::unique_ptr<WB_UTINY, decltype(&std::free)> owned(out, &std::free);
  if (code != WBXML_OK || out == nullptr) return {};
  // WBXML may hold zero bytes, so the string is built from the reported length and not up to the
  // first zero.
  return std::string(reinterpret_cast<const char*>(out), length);
}

// Each case goes through the scan alone and through decode_wbxml, which must give the scan's
// reason without libwbxml2 ever seeing the deck (several of them abort or crash it).
TEST(WbxmlScan, RefusesWhatLibwbxml2CannotSurvive) {
  // A header whose string table is three bytes long: "ab" and its closing zero, at indexes 0 to 2.
  // The "index past the table" case below refers to index 3, the first one outside. The literal is
  // split because "\x03ab" would be read as one long hex escape, and the length 7 keeps the zero
  // at the end.
  const std::string table_header(
      "\x03\x04\x6a\x03"
      "ab\0",
      7);
  // Multi-byte integers carry seven bits a byte, high bit set on all but the last. Five bytes can
  // hold 35 bits, so length and value need separate cases: 90 80 80 80 00 is only five bytes but
  // means 0x10 << 28, which is 2^32. The oversized string table claims 2,097,153 bytes and only
  // 2,097,152 follow, so its expected reason also fixes that the size bound is tested before the
  // end of the body.
  const struct {
    const char* name;
    // Bodies that contain zero bytes are built with an explicit length, which has to be corrected
    // by hand whenever the bytes are edited.
    std::string body;
    // Compared as whole text, so rewording a message in the scan means changing it here as well.
    const char* reason;
  } cases[] = {
      {"empty", "", "empty body"},
      {"entity 0x80000000", test_support::entity_past_limit_deck(), "an entity of 0x80000000 or more"},
      {"entity in an attribute value", wbxml_deck(std::string("\x7f\xa7\x55\x02\x8f\xff\xff\xff\x7f\x01\x01", 11)),
       "an entity of 0x80000000 or more"},
      {"six-byte integer", wbxml_deck(std::string("\x7f\x02\x81\x80\x80\x80\x80\x00\x01", 9)),
       "a multi-byte integer longer than five bytes"},
      {"integer past 32 bits", wbxml_deck(std::string("\x7f\x02\x90\x80\x80\x80\x00\x01", 8)),
       "a multi-byte integer past 32 bits"},
      {"50,000 deep", test_support::nested_wbxml_deck(50000), "elements nested deeper than 1000"},
      {"1,001 deep", test_support::nested_wbxml_deck(999), "elements nested deeper than 1000"},
      {"40,000 attributes", test_support::wbxml_deck_with_attributes(40000),
       "an element with more than 1000 attributes"},
      {"200,000 attributes", test_support::wbxml_deck_with_attributes(200000),
       "an element with more than 1000 attributes"},
      {"40,000 children", wbxml_deck("\x7f\x67" + std::string(40000, '\x20') + "\x01\x01"),
       "an element with more than 10000 children"},
      {"string table past its bound", std::string("\x01\x04\x6a\x81\x80\x80\x01", 7) + std::string(1 << 21, 'a'),
       "a string table larger than 1048576 bytes"},
      {"string table past the body",
       std::string("\x03\x01\x6a\x7f"
                   "abc",
                   7),
       "the deck ends inside its string table"},
      {"index past the table", table_header + std::string("\x7f\x83\x03\x01", 4),
       "a string-table index past the table"},
      {"inline string cut off",
       wbxml_deck(std::string("\x7f\x03"
                              "abc",
                              5)),
       "the deck ends inside a string"},
      {"opaque data cut off",
       wbxml_deck(std::string("\x7f\xc3\x10"
                              "abc",
                              6)),
       "the deck ends inside opaque data"},
      {"element left open", wbxml_deck(std::string("\x7f\x67\x01", 3)), "the deck ends in the middle of a token"},
      {"header only", std::string("\x01\x04\x6a\x00", 4), "the deck ends in the middle of a token"},
      {"no element", wbxml_deck(std::string("\x01", 1)), "the body holds no element"},
      {"PI in an attribute list", wbxml_deck(std::string("\x7f\xa7\x43\x01\x01", 5)),
       "a token out of place in an attribute list"},
      {"cut off by Kannel", fixture("truncated.wmlc"), "the deck ends inside a string"},
  };
  for (const auto& c : cases) {
    const auto refused = scan_wbxml(c.body);
    // Has to be an ASSERT, since the next line reads through the optional. A failure here ends the
    // test, and the cases after it do not run.
    ASSERT_TRUE(refused.has_value()) << c.name;
    EXPECT_EQ(refused->reason, c.reason) << c.name;
    const auto decoded = decode_wbxml(c.body);
    // Checked first because std::get on the other alternative would throw instead of naming the
    // case that failed.
    ASSERT_TRUE(std::holds_alternative<WbxmlError>(decoded)) << c.name;
    EXPECT_EQ(std::get<WbxmlError>(decoded).reason, c.reason) << c.name;
  }
}

// References into the string table may not bring in more text than the bound, however short the
// deck: here one 60,000-byte string, referenced 300 times.
TEST(WbxmlScan, BoundsTheTextThatTableReferencesBringIn) {
  // The table length 83 d4 61 is 3 * 16384 + 84 * 128 + 97 = 60,001, which is the 60,000 letters
  // and the closing zero added next.
  std::string deck("\x03\x04\x6a\x83\xd4\x61", 6);  // string table of 60,001 bytes
  deck += std::string(60000, 'x') + '\0';
  deck += "\x7f\x60";
  // Each reference is two bytes, the token and index 0, and the explicit length keeps that zero
  // byte. 300 references stand for 18,000,000 bytes of text, over the bound of 16,777,216, though
  // the deck itself is only about 60 KB.
  for (int i = 0; i < 300; ++i) deck.append("\x83\x00", 2);
  deck += "\x01\x01";
  const auto refused = scan_wbxml(deck);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->reason, "string-table references that bring in more than 16777216 bytes");
  // Cuts out the last 150 references, which lie just before the two closing bytes. The deck stays
  // whole, so only the amount of referenced text differs between the refused deck and the one that
  // passes.
  deck.replace(deck.size() - 2 - 2 * 150, 2 * 150, "");
  EXPECT_FALSE(scan_wbxml(deck).has_value()) << "150 references bring in 9,000,000 bytes";
}

// Real decks and shapes at the bounds pass, and then decode as before.
TEST(WbxmlScan, PassesRealDecksAndShapesAtTheBounds) {
  // Several of these sit exactly on a limit that the refusal test oversteps:
  // nested_wbxml_deck(998) is 1,000 deep and passes, while 999 gives 1,001 and is refused. The
  // entity 87 ff ff ff 7f is 7 * 2^28 + (2^28 - 1) = 0x7fffffff, the largest value allowed.
  const std::pair<const char*, std::string> cases[] = {
      {"Kannel's two cards", fixture("two_cards.wmlc")},
      {"1,000 deep", test_support::nested_wbxml_deck(998)},
      {"1,000 attributes", test_support::wbxml_deck_with_attributes(1000)},
      {"10,000 children", wbxml_deck("\x7f\x67" + std::string(10000, '\x20') + "\x01\x01")},
      {"entity 0x7fffffff", wbxml_deck(std::string("\x7f\x02\x87\xff\xff\xff\x7f\x01", 8))},
      {"switch page, opaque, extension", wbxml_deck(std::string("\x7f\x00\x00\x60\xc3\x02"
                                                                "ab\xc0\x01\x01",
                                                                11))},
      {"processing instructions around the root", wbxml_deck(std::string("\x43\x05\x01\x7f\x01\x43\x05\x01", 8))},
  };
  for (const auto& [name, body] : cases) {
    const auto refused = scan_wbxml(body);
    // The streamed text is evaluated only when the check fails, and then the optional does hold a
    // reason to print.
    EXPECT_FALSE(refused.has_value()) << name << ": " << refused->reason;
  }
}

// Every corpus deck, recovered and compiled by libwbxml2's encoder (with and without a string
// table), passes the walk and decodes.
TEST(WbxmlScan, PassesEveryCorpusDeckCompiledByLibwbxml2) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const auto pages = test_support::corpus_pages();
  // Keeps the test from passing on an empty or half-installed corpus, where the loop would check
  // little or nothing.
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  std::size_t decks = 0;
  for (const auto& page : pages) {
    const std::string body = test_support::read_file_bytes(page);
    const auto deck = recover_deck(body, conversion::ConvertWmlPage(body, "").PageCharset);
    if (!deck) continue;
    // The encoder chooses its WML token table from the document type, so the recovered deck gets a
    // declaration and DOCTYPE in front before it is compiled.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
        "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n" +
        *deck;
    // A table moves repeated text out of the body and leaves references to it, so the two settings
    // lead the scan through different tokens for the same deck.
    for (const bool string_table : {true, false}) {
      const std::string wbxml = compiled(xml, string_table);
      // The encoder refused this deck, which says nothing about the scan, so it is neither checked
      // nor counted.
      if (wbxml.empty()) continue;
      ++decks;
      const auto refused = scan_wbxml(wbxml);
      EXPECT_FALSE(refused.has_value()) << page.filename() << ": " << refused->reason;
      const auto decoded = decode_wbxml(wbxml);
      EXPECT_TRUE(std::holds_alternative<std::string>(decoded))
          << page.filename() << ": " << std::get<WbxmlError>(decoded).reason;
    }
  }
  // A page adds at most two decks to the count, one for each setting. With 100 pages, at least 100
  // of the possible 200 compilations must succeed, or the skips above could hide that hardly
  // anything was tested.
  EXPECT_GE(decks, pages.size()) << "libwbxml2 compiled too few decks for the test to mean much";
}

}  // namespace
}  // namespace lanyou::deck
