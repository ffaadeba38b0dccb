// libFuzzer target over deck recovery and WBXML decoding: any bytes, read as a WML deck in the
// charset the converter picks and as a WBXML deck, must give either nothing or a well-formed
// `wml` document, without a crash, a sanitizer report or a hang. Built and run by scripts/fuzz.sh.
#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "deck/wbxml_decoder.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto converted = lanyou::conversion::ConvertWmlPage(bytes, "res:/");
  check_deck(lanyou::deck::recover_deck(bytes, converted.PageCharset));
  const auto decoded = lanyou::deck::decode_wbxml(bytes);
  if (const auto* wml = std::get_if<std::string>(&decoded)) check_deck(lanyou::deck::recover_deck(*wml, "UTF-8"));
  return 0;
}
