// Site routing: each navigation decides whether this process's web requests go through the
// companion proxy service or direct. Start with ApplySiteRouting; IsRoutedUrl is the test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanyou::service {

// The one web-proxy setting of this process. The filtering proxy implements it: its upstream is
// where every later request of the web engine goes, and it affects no other program.
class ProcessProxy {
 public:
  virtual ~ProcessProxy() = default;
  // Sends every later request (and tunnel) through the proxy at "host:port", or direct when
  // there is none. Returns false, changing nothing, when the address cannot be used.
  virtual bool set_upstream(const std::optional<std::string>& proxy) = 0;
};

// The routed-sites pattern: LANYOU_ROUTED_SITES when set, else the built-in list.
std::string RoutedSitesPattern();

// True when the routed-sites pattern matches anywhere in url (scheme, host, path, query alike).
// The match is case-sensitive and unanchored; a pattern that does not compile routes nothing.
bool IsRoutedUrl(std::string_view url, const std::string& routed_sites = RoutedSitesPattern());

// Sets the process's web proxy to the given "host:port", or to none. True when it took effect.
bool SetProcessProxy(ProcessProxy& settings, const std::optional<std::string>& proxy);

// Where routed sites go: the routed-sites pattern and the companion service's "host:port".
struct SiteRoutes {
  std::string routed_sites;
  std::string companion_address;
  // LANYOU_ROUTED_SITES and LANYOU_COMPANION when set, else the built-in list and address.
  static SiteRoutes from_environment();
};

// Routes through the companion service when url names a routed site, else direct. The most
// recent decision holds for every later request of the process, pages still loading included.
void ApplySiteRouting(std::string_view url, ProcessProxy& settings,
                      const SiteRoutes& routes = SiteRoutes::from_environment());

}  // namespace lanyou::service
