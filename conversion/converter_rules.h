// Every pattern and fixed text of the converter passes, compiled once and shared by all
// conversions. Start with ConverterRules; rules() hands out the one instance.
#pragma once

#include "conversion/regex.h"

#include <string_view>

namespace lanyou::conversion {

// Flag letters: i ignores ASCII letter case, s lets "." cross line breaks, U makes quantifiers
// lazy and "?"-suffixed ones greedy. The patterns are written for exactly that meaning.
struct ConverterRules {
  // Character set.
  Regex meta_charset;
  Regex xml_encoding;
  Regex charset_element;
  Regex line_breaks;
  // Cards and the root.
  Regex card_title_last;
  Regex card_title_then_more;
  Regex card_ontimer;
  Regex card_end;
  Regex wml_start;
  Regex wml_end;
  // Declarations.
  Regex xml_declaration;
  Regex target_blank;
  // Timers.
  Regex timer;
  Regex handler_attribute;
  Regex ontimer_event_go;
  Regex ontimer_event_form;
  Regex onenterforward_event;
  // Anchors.
  Regex back_anchor;
  Regex anchor_start;
  Regex anchor_end;
  Regex go_tag;
  Regex go_end;
  Regex carried_field;

  ConverterRules();
};

const ConverterRules& rules();

// Fixed texts that the passes insert.
inline constexpr std::string_view kRefreshPrefix = "<meta http-equiv=\"refresh\" content=\"2;url=";
inline constexpr std::string_view kBackLinkStart = "<a href=\"javascript:history.go(-1);\">";
inline constexpr std::string_view kFormStart = "<form  ";
inline constexpr std::string_view kFormAttributes =
    " style=\"display: inline;\" rol=\"wap_form\" onsubmit=\"return ruzozadav_submit(this);\">";
inline constexpr std::string_view kSubmitStart = "<input type=\"submit\" value=\"";
inline constexpr std::string_view kSubmitEnd = "\"/></form>";
inline constexpr std::string_view kCarriedPostfield = "input title=\"postfield\" type=\"hidden\"";
inline constexpr std::string_view kTransferFormStart = "<form  rol=\"wap_form\" rol1=\"transfer\"";
inline constexpr std::string_view kTransferPostfield = "input rol=\"postfield\" type=\"hidden\"";
// The button of the auto-submit form, ">>>请点击继续>>>" ("please click to continue") in GBK.
inline constexpr std::string_view kTransferSubmit =
    "<input type=\"submit\"  value=\">>>\xC7\xEB\xB5\xE3\xBB\xF7\xBC\xCC\xD0\xF8>>>\" /></form>";

}  // namespace lanyou::conversion
