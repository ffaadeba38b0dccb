// runtime_elements: the deck element and the runtime script that follow a converted page.
// Start with runtime_elements; the base64 step keeps the deck's bytes safe in a GBK page.
#include "runtime/runtime_elements.h"

#include "runtime/page_nonce.h"
#include "runtime/ready_card.h"
#include "runtime/wml_runtime_text.h"
#include "text/ascii_text.h"
#include "wmlscript/engine_script.h"

#include <cstdint>
#include <cstdio>

namespace lanyou::runtime {
namespace {

// The most base64 one deck element holds. The page's parser takes time in the square of the
// text of one script element (a 10 MB deck took seconds), so a longer deck comes in parts.
constexpr std::size_t kDeckPartBytes = 48 * 1024;

// Appends the bytes in base64, written straight into room made for them at once.
void append_base64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t start = out.size();
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* to = out.data() + start;
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned value = from[i] << 16 | from[i + 1] << 8 | from[i + 2];
    *to++ = kAlphabet[value >> 18 & 63];
    *to++ = kAlphabet[value >> 12 & 63];
    *to++ = kAlphabet[value >> 6 & 63];
    *to++ = kAlphabet[value & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned value = from[i] << 16;
    if (rest == 2) value |= from[i + 1] << 8;
    *to++ = kAlphabet[value >> 18 & 63];
    *to++ = kAlphabet[value >> 12 & 63];
    *to++ = rest == 2 ? kAlphabet[value >> 6 & 63] : '=';
    *to++ = '=';
  }
}

// Whether the deck names a WMLScript unit anywhere ("calc.wmls#add()", in any letter case). Only
// such decks carry the engine, so an ordinary page costs the engine's size nothing.
bool names_script_unit(std::string_view deck) {
  constexpr std::string_view kUnitSuffix = ".wmls";
  for (std::size_t dot = deck.find('.'); dot != std::string_view::npos; dot = deck.find('.', dot + 1)) {
    if (text::equals_ignoring_ascii_case(deck.substr(dot, kUnitSuffix.size()), kUnitSuffix)) return true;
  }
  return false;
}

// "runtime/NAME.HASH.js": the hash of the text in the name lets a cache keep the script for ever,
// since a changed script comes under another name.
std::string versioned_path(std::string_view name, std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // 64-bit FNV-1a
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return "runtime/" + std::string(name) + "." + digits + ".js";
}

// A script element carrying the page's nonce: the text itself, or a reference to it below
// script_base.
void append_script(std::string& page, const ScriptResource& script, std::string_view script_base,
                   std::string_view nonce) {
  page += "<script nonce=\"";
  page += nonce;
  page += '"';
  if (script_base.empty()) {
    page += '>';
    page += script.text;
  } else {
    page += " src=\"";
    page += script_base;
    page += script.path;
    page += "\">";
  }
  page += "</script>";
}

}  // namespace

const std::vector<ScriptResource>& script_resources() {
  static const std::vector<ScriptResource> scripts = {
      {versioned_path("wml_runtime", kWmlRuntimeText), kWmlRuntimeText},
      {versioned_path("wmlscript_engine", wmlscript::engine_script()), wmlscript::engine_script()},
  };
  return scripts;
}

std::string_view wml_runtime_text() { return kWmlRuntimeText; }

std::string runtime_elements(std::string_view deck_xml_utf8, std::string_view script_base, std::string_view nonce) {
  const std::string fresh_nonce = nonce.empty() ? make_page_nonce() : std::string();
  if (nonce.empty()) nonce = fresh_nonce;
  // A WML template written as an empty element ("<template/>") stays open in the converted
  // page, and HTML keeps everything after an open template inert. The end tag closes it; where
  // no template is open the parser ignores it.
  std::string text = "</template><script type=\"";
  text += kDeckElementType;
  text += "\" nonce=\"";
  text += nonce;
  text += "\">";
  for (std::size_t part = 0; part < deck_xml_utf8.size() || part == 0; part += kDeckPartBytes) {
    if (part > 0) text += "</script><script type=\"application/x-lanyou-wml-deck\">";
    append_base64(text, deck_xml_utf8.substr(part, kDeckPartBytes));
  }
  text += "</script>";
  // The first card, ready to show, right after the deck: the runtime finds it there.
  text += ready_card_element(deck_xml_utf8);
  const auto& scripts = script_resources();
  append_script(text, scripts[0], script_base, nonce);
  // The engine follows the runtime; the runtime finds it by its global name when a card first
  // calls a script, so it need not have registered itself by then.
  if (names_script_unit(deck_xml_utf8)) append_script(text, scripts[1], script_base, nonce);
  return text;
}

}  // namespace lanyou::runtime
