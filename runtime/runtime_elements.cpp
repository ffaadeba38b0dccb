// RuntimeElements: the deck element and the runtime script that follow a converted page.
// Start with RuntimeElements; the base64 step keeps the deck's bytes safe in a GBK page.
#include "runtime/runtime_elements.h"

#include "runtime/wml_runtime_text.h"

namespace lanyou::runtime {
namespace {

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[value >> 18 & 63];
    out += kAlphabet[value >> 12 & 63];
    out += kAlphabet[value >> 6 & 63];
    out += kAlphabet[value & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[value >> 18 & 63];
    out += kAlphabet[value >> 12 & 63];
    out += rest == 2 ? kAlphabet[value >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string_view WmlRuntimeText() {
  return kWmlRuntimeText;
}

std::string RuntimeElements(std::string_view deck_xml_utf8) {
  // A WML template written as an empty element ("<template/>") stays open in the converted
  // page, and HTML keeps everything after an open template inert. The end tag closes it; where
  // no template is open the parser ignores it.
  std::string text = "</template><script type=\"application/x-lanyou-wml-deck\" id=\"";
  text += kDeckElementId;
  text += "\">";
  text += base64(deck_xml_utf8);
  text += "</script><script>";
  text += kWmlRuntimeText;
  text += "</script>";
  return text;
}

}  // namespace lanyou::runtime
