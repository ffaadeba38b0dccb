// The elements that carry a recovered WML deck and the runtime script into a converted page.
// Start with runtime_elements: the filter appends its text after ConvertWmlPage's output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanyou::runtime {

// The type of the inert script element that holds the deck.
inline constexpr std::string_view kDeckElementType = "application/x-lanyou-wml-deck";

// The address the runtime navigates to, as wml_runtime_tasks.js writes it, to cancel the refresh
// that the converted page scheduled; the filter's content security policy allows exactly this
// address, by its hash.
inline constexpr std::string_view kSilencingAddress = "javascript:void (window.__lanyouWmlSilenced = true)";

// The deck as an inert script element (its UTF-8 XML in base64, so it survives any page
// charset and no engine renders it; a deck over 48 KiB continues in elements of the same type
// without a nonce right after it, each holding the base64 of the next 48 KiB), then the deck's
// first card ready to show when it can be written ahead (ready_card_element), followed by the
// runtime script and, when the deck names a WMLScript unit (".wmls" in any letter case), the WMLScript engine. All are
// preceded by an end tag that closes a template element left open by the converted page. The text is pure ASCII.
//
// Every one of these elements but the deck's later parts carries `nonce` (a fresh
// make_page_nonce() when it is empty): the page's content security policy lets the scripts run
// by it, and the runtime takes as its deck only the deck element whose nonce is that of its own
// script element.
//
// With an empty script_base the scripts are written into the page. Otherwise each is a script
// element whose source is script_base followed by the script's path in script_resources(): the
// page then carries only its deck, and the engine loads and keeps the scripts once.
std::string runtime_elements(std::string_view deck_xml_utf8, std::string_view script_base = {},
                             std::string_view nonce = {});

// One script that converted pages load by address: its path below the base (a name that changes
// whenever the text does, so it may be kept for ever) and its text.
struct ScriptResource {
  std::string path;
  std::string_view text;
};

// The runtime script and the WMLScript engine, as whoever answers the script base serves them.
const std::vector<ScriptResource>& script_resources();

// The runtime script alone, as embedded at build time.
std::string_view wml_runtime_text();

}  // namespace lanyou::runtime
