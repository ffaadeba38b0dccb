// The content security policy of converted pages: only the browser's own scripts run in them.
// Start with converted_page_policy.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::filter {

// The policy for a converted page whose runtime elements carry `nonce`. Scripts run only by that
// nonce (the runtime and the WMLScript engine, wherever they are loaded from) or by hash: the
// converter's page script, and, as event handler and script address ('unsafe-hashes'), the
// forms' submit handler, the back links' address and the runtime's address that cancels the
// converted page's refresh. Every other script, handler attribute and script address of the
// page is refused; no plugins and no frames (WML has neither); no base element. Images, style
// sheets, style attributes, forms and links are left as they are.
std::string converted_page_policy(std::string_view nonce);

// The policy as the first element of a page that carries no header: a meta element, which the
// HTML parser puts into the head even before the page's own "<html>", so the policy covers
// everything after it. The policy text holds no character that needs escaping in an attribute.
std::string policy_meta_element(std::string_view policy);

}  // namespace lanyou::filter
