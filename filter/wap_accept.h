// The Accept header of a navigation, widened by the WAP media types this browser renders, so
// that WAP servers which choose between WML and HTML by that header send their WML pages.
// Start with with_wap_types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanyou::filter {

// The WAP types added to the Accept header of navigations.
inline constexpr std::string_view kWapAcceptTypes =
    "text/vnd.wap.wml, application/vnd.wap.wmlc, text/vnd.wap.wmlscript, application/vnd.wap.wmlscriptc";

// The Accept value with the WAP types added, or nothing when it should stay as it is: it is no
// page navigation's (it does not name text/html) or it already names WML.
std::optional<std::string> with_wap_types(std::string_view accept);

}  // namespace lanyou::filter
