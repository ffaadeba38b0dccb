// Tests of the routing decision: which URLs the routed-sites pattern takes, and what each
// navigation sets as the process's proxy. The end-to-end routing of real requests is tested
// with the filtering proxy in tests/filter.
#include "service/routing.h"

#include "lanyou/build_settings.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace lanyou::service {
namespace {

using test_support::ScopedEnv;

// Records every decision, as the filtering proxy would apply it.
class RecordingProxy : public ProcessProxy {
 public:
  bool set_upstream(const std::optional<std::string>& proxy) override {
    decisions.push_back(proxy);
    return true;
  }
  std::vector<std::optional<std::string>> decisions;
};

TEST(IsRoutedUrl, MatchesTheListedNamesAnywhereAndCaseSensitively) {
  ScopedEnv sites("LANYOU_ROUTED_SITES", "wap\\.portal-one\\.example|m\\.portal-two\\.example");
  const struct {
    const char* url;
    bool routed;
  } cases[] = {
      {"http://wap.portal-one.example/", true},
      {"https://m.portal-two.example/news?id=3", true},
      {"http://WAP.PORTAL-ONE.EXAMPLE/", false},
      {"http://other.example/go?to=wap.portal-one.example", true},
      {"http://mywap.portal-one.example.net/", true},
      {"http://wapXportal-one.example/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRoutedUrl(c.url), c.routed) << c.url;
}

TEST(IsRoutedUrl, UsesTheBuiltInListWithoutOverride) {
  ScopedEnv sites("LANYOU_ROUTED_SITES", nullptr);
  // The first name of the built-in list, its escaped dots made plain, and a look-alike whose
  // dots are letters.
  std::string listed(build_settings::kRoutedSitesPattern);
  listed = listed.substr(0, listed.find('|'));
  for (std::size_t at; (at = listed.find("\\.")) != std::string::npos;) listed.replace(at, 2, ".");
  std::string look_alike = listed;
  std::replace(look_alike.begin(), look_alike.end(), '.', 'x');
  EXPECT_TRUE(IsRoutedUrl("http://" + listed + "/")) << listed;
  EXPECT_FALSE(IsRoutedUrl("http://" + look_alike + "/")) << look_alike;
  EXPECT_FALSE(IsRoutedUrl("http://www.unlisted.invalid/"));
}

TEST(ApplySiteRouting, SetsTheCompanionOrDirect) {
  ScopedEnv sites("LANYOU_ROUTED_SITES", "wap\\.portal-one\\.example");
  RecordingProxy proxy;
  {
    ScopedEnv companion("LANYOU_COMPANION", nullptr);
    ApplySiteRouting("http://wap.portal-one.example/", proxy);
    ApplySiteRouting("about:blank", proxy);
  }
  {
    ScopedEnv companion("LANYOU_COMPANION", "127.0.0.1:4567");
    ApplySiteRouting("http://wap.portal-one.example/", proxy);
  }
  const std::vector<std::optional<std::string>> expected = {build_settings::kCompanionAddress, std::nullopt,
                                                            "127.0.0.1:4567"};
  EXPECT_EQ(proxy.decisions, expected);
}

}  // namespace
}  // namespace lanyou::service
