// WBXML decks (application/vnd.wap.wmlc, tokenised WML as WAP gateways send it) decoded to WML
// text with libwbxml2. Start with decode_wbxml. It runs in the helper process lanyou-wbxml
// (wbxml_helper_main.cpp); the filtering proxy never calls it in its own process.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace lanyou::deck {

// Why a WBXML body could not be decoded, in English: the token walk's reason, libwbxml2's own, or
// (from the process that runs the helper) how the helper failed.
struct WbxmlError {
  std::string reason;
};

// A deck's WML text, or why there is none.
using WbxmlResult = std::variant<std::string, WbxmlError>;

// The deck as WML text in UTF-8 (with an XML declaration and a DOCTYPE), or why it could not be
// decoded. Text keeps its blanks; variables come out as "$(name)" references. The body goes
// through scan_wbxml first, and reaches libwbxml2 only when the scan lets it.
WbxmlResult decode_wbxml(std::string_view body);

}  // namespace lanyou::deck
