// Every pattern and fixed text of the converter passes, compiled once and shared by all
// conversions. Start with ConverterRules; rules() hands out the one instance.
#pragma once

#include "conversion/wml_converter.h"
#include "text/regex.h"

#include <string_view>

namespace lanyou::conversion {

// Flag letters: i ignores ASCII letter case, s lets "." cross line breaks, U makes quantifiers
// lazy and "?"-suffixed ones greedy. The patterns are written for exactly that meaning.
struct ConverterRules {
  // Character set.
  text::Regex meta_charset;
  text::Regex xml_encoding;
  text::Regex charset_element;
  // Cards and the root.
  text::Regex card_title_last;
  text::Regex card_title_then_more;
  text::Regex card_ontimer;
  text::Regex card_end;
  text::Regex wml_start;
  text::Regex wml_end;
  // Declarations.
  text::Regex xml_declaration;
  text::Regex target_blank;
  // Timers.
  text::Regex timer;
  text::Regex handler_attribute;
  text::Regex ontimer_event_go;
  text::Regex ontimer_event_form;
  text::Regex onenterforward_event;
  // Anchors.
  text::Regex back_anchor;
  text::Regex anchor_start;
  text::Regex anchor_end;
  text::Regex go_tag;
  text::Regex go_end;
  text::Regex carried_field;

  ConverterRules();
};

const ConverterRules& rules();

// Fixed texts that the passes insert.
inline constexpr std::string_view kRefreshPrefix = "<meta http-equiv=\"refresh\" content=\"2;url=";
inline constexpr std::string_view kBackLinkStart = "<a href=\"javascript:history.go(-1);\">";
inline constexpr std::string_view kFormStart = "<form  ";
inline constexpr std::string_view kFormAttributes =
    " style=\"display: inline;\" rol=\"wap_form\" onsubmit=\"return ruzozadav_submit(this);\">";
// The script in them is the one that wml_converter.h names for the filter's policy.
static_assert(kBackLinkStart.find(kBackLinkAddress) != std::string_view::npos);
static_assert(kFormAttributes.find(kFormSubmitHandler) != std::string_view::npos);
inline constexpr std::string_view kSubmitStart = "<input type=\"submit\" value=\"";
inline constexpr std::string_view kSubmitEnd = "\"/></form>";
inline constexpr std::string_view kCarriedPostfield = "input title=\"postfield\" type=\"hidden\"";
inline constexpr std::string_view kTransferFormStart = "<form  rol=\"wap_form\" rol1=\"transfer\"";
inline constexpr std::string_view kTransferPostfield = "input rol=\"postfield\" type=\"hidden\"";
// The button of the auto-submit form, ">>>请点击继续>>>" ("please click to continue") in GBK.
inline constexpr std::string_view kTransferSubmit =
    "<input type=\"submit\"  value=\">>>\xC7\xEB\xB5\xE3\xBB\xF7\xBC\xCC\xD0\xF8>>>\" /></form>";

}  // namespace lanyou::conversion
