// runtime_elements: the deck element and the runtime script that follow a converted page.
// Start with runtime_elements; the base64 step keeps the deck's bytes safe in a GBK page.
#include "runtime/runtime_elements.h"

#include "runtime/wml_runtime_text.h"
#include "wmlscript/engine_script.h"

#include <algorithm>
#include <cctype>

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

// Whether the deck names a WMLScript unit anywhere ("calc.wmls#add()", in any letter case). Only
// such decks carry the engine, so an ordinary page costs the engine's size nothing.
bool names_script_unit(std::string_view deck) {
  constexpr std::string_view kUnitSuffix = ".wmls";
  return std::search(deck.begin(), deck.end(), kUnitSuffix.begin(), kUnitSuffix.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != deck.end();
}

}  // namespace

std::string_view wml_runtime_text() {
  return kWmlRuntimeText;
}

std::string runtime_elements(std::string_view deck_xml_utf8) {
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
  // The engine follows the runtime; the runtime finds it by its global name when a card first
  // calls a script, so it need not have registered itself by then.
  if (names_script_unit(deck_xml_utf8)) {
    text += "<script>";
    text += wmlscript::engine_script();
    text += "</script>";
  }
  return text;
}

}  // namespace lanyou::runtime
