// A stand-in for the page runtime until its script joins this branch: it writes the deck
// element alone, without the runtime script. Start with RuntimeElements.
#include "runtime/runtime_elements.h"

namespace lanyou::runtime {
namespace {

std::string base64(std::string_view bytes) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(group >> shift) & 63];
  }
  if (const std::size_t rest = bytes.size() - i) {
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string RuntimeElements(std::string_view deck_xml_utf8) {
  return "<script type=\"application/x-lanyou-wml-deck\">" + base64(deck_xml_utf8) + "</script>";
}

}  // namespace lanyou::runtime
