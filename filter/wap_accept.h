// The Accept header of a navigation, widened by the WAP media types this browser renders, so
// that WAP servers which choose between WML and HTML by that header send their WML pages to a
// tab that presents the browser as a phone or a tablet, and their HTML pages to one that
// presents it as a PC.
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
// page navigation's (it does not name text/html), it already names WML, or the request's
// User-Agent is the PC preset's (a PC never asked for WML).
std::optional<std::string> with_wap_types(std::string_view accept, std::string_view user_agent);

}  // namespace lanyou::filter
