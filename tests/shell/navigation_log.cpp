// Emission hooks on WebKitWebView's "decide-policy" and "create" signals: they run at the start
// of every emission, before any handler. Start with the constructor.
#include "tests/shell/navigation_log.h"

#include <webkit2/webkit2.h>

#include <algorithm>

namespace lanyou::shell::window_tests {
namespace {

// A null address becomes an empty string, so the attempt still gets its entry in the list.
std::string uri_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

}  // namespace

// Hooks belong to the signal, not to one view, so a single log hears each web view in the process.
// They hold `this` as their data, so the log must stay at one address.
NavigationLog::NavigationLog() {
  // The class must exist before its signals can be looked up.
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  policy_signal_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  create_signal_ = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  policy_hook_ = g_signal_add_emission_hook(policy_signal_, 0, policy_hook, this, nullptr);
  create_hook_ = g_signal_add_emission_hook(create_signal_, 0, create_hook, this, nullptr);
}

// Without removal, a later emission would call a hook with a dangling log.
NavigationLog::~NavigationLog() {
  g_signal_remove_emission_hook(policy_signal_, policy_hook_);
  g_signal_remove_emission_hook(create_signal_, create_hook_);
}

// Matches the whole string: "/a" does not find "/a?x".
bool NavigationLog::saw_navigation(const std::string& uri) const {
  return std::find(navigations_.begin(), navigations_.end(), uri) != navigations_.end();
}

gboolean NavigationLog::policy_hook(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
  // values[0] is the emitting view; the signal's own arguments start at 1.
  if (count < 3) return TRUE;
  auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
  const auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
  // Response decisions are another class and carry no navigation action; new-window decisions pass
  // and are logged here too.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    static_cast<NavigationLog*>(self)->navigations_.push_back(uri_of(action));
  }
  // TRUE keeps the hook installed; FALSE would remove it after this emission.
  return TRUE;
}

gboolean NavigationLog::create_hook(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
  if (count < 2) return TRUE;
  auto* action = static_cast<WebKitNavigationAction*>(g_value_get_boxed(&values[1]));
  static_cast<NavigationLog*>(self)->new_windows_.push_back(uri_of(action));
  return TRUE;
}

}  // namespace lanyou::shell::window_tests
