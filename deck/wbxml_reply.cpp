// The helper's answer: 'W' and the WML text, or 'E' and the reason. The pipe's end ends it.
#include "deck/wbxml_reply.h"

namespace lanyou::deck {
namespace {

constexpr char kDeckTag = 'W';
constexpr char kErrorTag = 'E';

}  // namespace

std::string wbxml_reply(const WbxmlResult& result) {
  if (const auto* wml = std::get_if<std::string>(&result)) return kDeckTag + *wml;
  return kErrorTag + std::get<WbxmlError>(result).reason;
}

std::optional<WbxmlResult> read_wbxml_reply(std::string_view reply) {
  if (reply.empty()) return std::nullopt;
  const std::string rest(reply.substr(1));
  if (reply.front() == kDeckTag) return WbxmlResult(rest);
  if (reply.front() == kErrorTag) return WbxmlResult(WbxmlError{rest});
  return std::nullopt;
}

}  // namespace lanyou::deck
