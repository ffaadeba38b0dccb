// WBXML decks (application/vnd.wap.wmlc, tokenised WML as WAP gateways send it) decoded to WML
// text with libwbxml2. Start with decode_wbxml.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace lanyou::deck {

// Why a WBXML body could not be decoded: libwbxml2's own reason, in English.
struct WbxmlError {
  std::string reason;
};

// The deck as WML text in UTF-8 (with an XML declaration and a DOCTYPE), or why it could not be
// decoded. Text keeps its blanks; variables come out as "$(name)" references.
std::variant<std::string, WbxmlError> decode_wbxml(std::string_view body);

}  // namespace lanyou::deck
