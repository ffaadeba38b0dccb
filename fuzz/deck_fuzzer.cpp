// libFuzzer target over deck recovery and WBXML decoding: any bytes, read as a WML deck in the
// charset the converter picks and as a WBXML deck, must give either nothing or a well-formed
// `wml` document, without a crash, a sanitizer report or a hang; a deck that recovery's quick
// way takes must be one libxml2 reads as well-formed, giving the same tree; and libxml2 must read
// every flattened deck to its end. The WBXML path is the helper lanyou-wbxml's own, the walk of
// the tokens and then libwbxml2, and its answer must read back as the result it carries. Built
// and run by scripts/fuzz.sh.
#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "deck/deck_text.h"
#include "deck/deep_nesting.h"
#include "deck/well_formed_deck.h"
#include "deck/wbxml_decoder.h"
#include "deck/wbxml_reply.h"
#include "tests/deck/libxml2_reading.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

// Traps unless a deck the quick way takes reads, as it stands, as the same tree it gives.
void check_quick_way(std::string_view bytes, std::string_view charset) {
  const std::string text = lanyou::deck::repair_markup(lanyou::deck::deck_text_as_utf8(bytes, charset));
  const auto deck = lanyou::deck::well_formed_deck(text);
  if (!deck) return;
  const auto read = lanyou::deck::as_libxml2_reads_it(text);
  if (!read || lanyou::deck::as_libxml2_reads_it(*deck) != read) __builtin_trap();
}

// Traps unless the deck is well-formed XML, namespaces included, whose root is `wml`, as the
// page runtime needs it.
void check_deck(const std::optional<std::string>& deck) {
  if (!deck) return;
  xmlParserCtxt* parser = xmlNewParserCtxt();
  xmlDoc* doc = xmlCtxtReadMemory(parser, deck->data(), static_cast<int>(deck->size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool well_formed = doc != nullptr && parser->wellFormed && parser->nsWellFormed;
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(parser);
  if (!well_formed || !deck->starts_with("<wml")) __builtin_trap();
}

// Traps when libxml2, recovering, stops before the end of the flattened deck (as it does past
// its depth limit): whatever the text, flattening leaves nothing it refuses to read on.
void check_flattened(std::string_view bytes, std::string_view charset) {
  const std::string text = lanyou::deck::repair_markup(lanyou::deck::deck_text_as_utf8(bytes, charset));
  const std::string flat = lanyou::deck::flatten_deep_nesting(text);
  xmlParserCtxt* parser = xmlNewParserCtxt();
  xmlDoc* doc = xmlCtxtReadMemory(parser, flat.data(), static_cast<int>(flat.size()), nullptr, nullptr,
                                  XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool stopped = parser->disableSAX != 0;
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(parser);
  if (stopped) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto converted = lanyou::conversion::ConvertWmlPage(bytes, "res:/");
  check_deck(lanyou::deck::recover_deck(bytes, converted.PageCharset));
  check_quick_way(bytes, converted.PageCharset);
  check_flattened(bytes, converted.PageCharset);
  const auto decoded = lanyou::deck::decode_wbxml(bytes);
  const auto answered = lanyou::deck::read_wbxml_reply(lanyou::deck::wbxml_reply(decoded));
  if (!answered || answered->index() != decoded.index()) __builtin_trap();
  if (const auto* wml = std::get_if<std::string>(&decoded)) {
    if (std::get<std::string>(*answered) != *wml) __builtin_trap();
    check_deck(lanyou::deck::recover_deck(*wml, "UTF-8"));
  }
  return 0;
}
