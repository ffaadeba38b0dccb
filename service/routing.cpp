// Site routing: the routed-sites test and the switch of the process's web proxy between the
// companion service and a direct connection. Start with ApplySiteRouting.
#include "service/routing.h"

#include "text/regex.h"
#include "lanyou/build_settings.h"
#include "settings/env_or.h"

namespace lanyou::service {

std::string RoutedSitesPattern() {
  return settings::env_or("LANYOU_ROUTED_SITES", build_settings::kRoutedSitesPattern);
}

SiteRoutes SiteRoutes::from_environment() { return {RoutedSitesPattern(), settings::companion_address()}; }

bool IsRoutedUrl(std::string_view url, const std::string& routed_sites_pattern) {
  // No flag letters: case-sensitive, "." stops at line breaks, any line-break convention, and
  // an empty match does not count. The pattern is short, so it is compiled for each test; a
  // pattern that does not compile routes nothing.
  try {
    const text::Regex routed_sites(routed_sites_pattern, "");
    text::Matcher matcher;
    return matcher.first(routed_sites, url).has_value();
  } catch (const std::invalid_argument&) {
    return false;
  }
}

bool SetProcessProxy(ProcessProxy& settings, const std::optional<std::string>& proxy) {
  return settings.set_upstream(proxy);
}

void ApplySiteRouting(std::string_view url, ProcessProxy& settings, const SiteRoutes& routes) {
  if (IsRoutedUrl(url, routes.routed_sites)) {
    SetProcessProxy(settings, routes.companion_address);
  } else {
    SetProcessProxy(settings, std::nullopt);
  }
}

}  // namespace lanyou::service
