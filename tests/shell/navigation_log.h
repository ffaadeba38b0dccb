// Every navigation that any view of the process asks the engine's policy about, and every new
// window a page asks for, seen before the browser's own handlers decide: so a test knows when an
// attempt it cannot see the effect of has been decided. Start with NavigationLog.
#pragma once

#include <glib-object.h>

#include <string>
#include <vector>

namespace lanyou::shell::window_tests {

class NavigationLog {
 public:
  NavigationLog();
  ~NavigationLog();
  NavigationLog(const NavigationLog&) = delete;
  NavigationLog& operator=(const NavigationLog&) = delete;

  // The addresses of the navigations asked about so far, in order.
  const std::vector<std::string>& navigations() const { return navigations_; }
  // The addresses of the new windows asked for so far, in order.
  const std::vector<std::string>& new_windows() const { return new_windows_; }
  bool saw_navigation(const std::string& uri) const;

 private:
  static gboolean policy_hook(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer self);
  static gboolean create_hook(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer self);

  std::vector<std::string> navigations_;
  std::vector<std::string> new_windows_;
  guint policy_signal_ = 0;
  gulong policy_hook_ = 0;
  guint create_signal_ = 0;
  gulong create_hook_ = 0;
};

}  // namespace lanyou::shell::window_tests
