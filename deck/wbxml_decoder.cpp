// decode_wbxml over libwbxml2's WBXML-to-XML converter. Start with decode_wbxml.
#include "deck/wbxml_decoder.h"

#include "deck/wbxml_scan.h"
#include "text/codepage.h"

#include <wbxml/wbxml.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace lanyou::deck {
namespace {

struct ConverterDestroy {
  void operator()(WBXMLConvWBXML2XML* converter) const { wbxml_conv_wbxml2xml_destroy(converter); }
};

// libwbxml2 allocates its output with malloc and offers no function of its own to free it.
struct MallocFree {
  void operator()(WB_UTINY* text) const { std::free(text); }
};

WbxmlError error_of(WBXMLError code) { return WbxmlError{reinterpret_cast<const char*>(wbxml_errors_string(code))}; }

// Reads a multi-byte integer of the WBXML header at pos; nothing when it runs off the end.
std::optional<std::uint32_t> read_mb_uint(std::string_view bytes, std::size_t& pos) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5 && pos < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[pos++]);
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

constexpr std::uint32_t kUsAscii = 3, kLatin1 = 4, kUtf8 = 106;

// libwbxml2 as the system builds it decodes UTF-8 decks only. Gateways such as Kannel compile
// decks served without a charset as ISO-8859-1 (or US-ASCII): such a deck is relabelled UTF-8
// so its strings pass through as they are, and the output is then read back from Latin-1.
// Returns the charset the deck said, and the body to decode.
std::pair<std::uint32_t, std::string> relabel_single_byte_deck(std::string_view body) {
  std::size_t pos = 1;  // after the version
  auto public_id = read_mb_uint(body, pos);
  if (public_id && *public_id == 0) public_id = read_mb_uint(body, pos);  // an index into the string table
  const std::size_t charset_at = pos;
  const auto charset = public_id ? read_mb_uint(body, pos) : std::nullopt;
  if (!charset || (*charset != kUsAscii && *charset != kLatin1)) return {charset.value_or(0), std::string(body)};
  std::string relabelled(body.substr(0, charset_at));
  relabelled.push_back(static_cast<char>(kUtf8));
  relabelled.append(body.substr(pos));
  return {*charset, std::move(relabelled)};
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) text::append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace

WbxmlResult decode_wbxml(std::string_view body) {
  if (auto refused = scan_wbxml(body)) return *refused;
  WBXMLConvWBXML2XML* created = nullptr;
  if (const WBXMLError code = wbxml_conv_wbxml2xml_create(&created); code != WBXML_OK) return error_of(code);
  std::unique_ptr<WBXMLConvWBXML2XML, ConverterDestroy> converter(created);
  wbxml_conv_wbxml2xml_set_gen_type(converter.get(), WBXML_GEN_XML_COMPACT);
  // Blanks between words and tags belong to the text in WML; the compact form would drop them.
  wbxml_conv_wbxml2xml_enable_preserve_whitespaces(converter.get());

  // libwbxml2 takes a non-const pointer but only reads the input.
  auto [charset, input] = relabel_single_byte_deck(body);
  WB_UTINY* xml = nullptr;
  WB_ULONG xml_length = 0;
  const WBXMLError code = wbxml_conv_wbxml2xml_run(converter.get(), reinterpret_cast<WB_UTINY*>(input.data()),
                                                   static_cast<WB_ULONG>(input.size()), &xml, &xml_length);
  std::unique_ptr<WB_UTINY, MallocFree> output(xml);
  if (code != WBXML_OK) return error_of(code);
  if (!output) return WbxmlError{"no output"};
  std::string text(reinterpret_cast<const char*>(output.get()), xml_length);
  return charset == kLatin1 ? latin1_to_utf8(text) : text;
}

}  // namespace lanyou::deck
