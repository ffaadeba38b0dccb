// Failed loads that the engine itself reports (pages that do not come through the filter): the
// view names each by the engine's error domain and code, whatever the message's wording.
#include "tests/shell/shell_fixture.h"

#include "tests/support/raw_client.h"
#include "tests/support/ui_wait.h"
#include "web/web_context.h"
#include "web/web_view.h"

#include <optional>

namespace lanyou::shell::window_tests {
namespace {

using web::LoadFailure;

TEST(LoadFailureTest, TheEngineCodeOfAFailedLoadNamesItsKind) {
  web::WebContext::Options options;
  options.ephemeral = true;
  options.resource_dir = LANYOU_TEST_RESOURCE_DIR;
  web::WebContext context(options);
  test_support::OriginServer server([](const test_support::Request&) {
    test_support::Response response;
    response.body = "plain http";
    return response;
  });
  web::WebView view(context, "Lanyou test");
  std::optional<web::WebView::LoadError> failed;
  view.signal_load_error().connect([&](const web::WebView::LoadError& error) { failed = error; });

  const struct {
    const char* name;
    std::string url;
    LoadFailure kind;
  } cases[] = {
      {"refused port", "http://" + test_support::unused_address() + "/x.wml", LoadFailure::refused},
      {"a port the engine never loads", "http://127.0.0.1:1/x.wml", LoadFailure::policy},
      {"TLS to a plain HTTP server", "https://" + server.authority() + "/x.wml", LoadFailure::tls},
  };
  for (const auto& c : cases) {
    failed.reset();
    view.load(c.url);
    ASSERT_TRUE(test_support::run_ui_loop_until([&] { return failed.has_value(); }, 15s)) << c.name;
    EXPECT_EQ(failed->uri, c.url) << c.name;
    EXPECT_EQ(static_cast<int>(failed->kind), static_cast<int>(c.kind)) << c.name << ": " << failed->message;
  }
}

}  // namespace
}  // namespace lanyou::shell::window_tests
