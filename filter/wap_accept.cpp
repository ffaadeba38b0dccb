// Widening a navigation's Accept header by the WAP types. Start with with_wap_types.
#include "filter/wap_accept.h"

#include "settings/presets.h"
#include "text/ascii_text.h"

namespace lanyou::filter {
namespace {

bool names(std::string_view accept, std::string_view type) {
  return text::ascii_lowered(accept).find(type) != std::string::npos;
}

}  // namespace

std::optional<std::string> with_wap_types(std::string_view accept, std::string_view user_agent) {
  if (settings::is_pc_user_agent(user_agent)) return std::nullopt;
  // Page loads ask for text/html; style sheets, images and scripts do not and stay untouched.
  if (!names(accept, "text/html")) return std::nullopt;
  if (names(accept, "vnd.wap.wml")) return std::nullopt;
  return std::string(accept) + ", " + std::string(kWapAcceptTypes);
}

}  // namespace lanyou::filter
