// serve_wbmp_as_png: the body decoded, the header checked here, the drawing in lanyou-wbmp
// under run_limited, and the header rewritten for the PNG.
#include "filter/wbmp_process.h"

#include "filter/helper_path.h"
#include "filter/wml_response.h"
#include "wbmp/wbmp_header.h"

namespace lanyou::filter {
namespace {

namespace http = boost::beast::http;
using platform::LimitedRun;

// The eight bytes every PNG starts with; P is no hex digit, so the first escape ends before it.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

}  // namespace

std::filesystem::path default_wbmp_helper() { return helper_path(kWbmpHelperName); }

platform::ProcessLimits wbmp_helper_limits() {
  return platform::ProcessLimits{
      .wall_time = std::chrono::seconds(5), .cpu_seconds = 2, .address_space = 256u << 20, .output_cap = 8u << 20};
}

std::optional<std::string> draw_wbmp_apart(std::string_view body, const std::filesystem::path& helper,
                                           const platform::ProcessLimits& limits) {
  if (!wbmp::read_wbmp_header(body)) return std::nullopt;
  LimitedRun run = platform::run_limited(helper, body, limits);
  // Exit status 0 alone is not enough: empty or foreign output fails the signature test and counts
  // as no image.
  if (run.end != LimitedRun::End::exited || run.value != 0 || !run.output.starts_with(kPngSignature)) {
    return std::nullopt;
  }
  // A member is not moved implicitly on return, so without the explicit move the image would be
  // copied.
  return std::move(run.output);
}

bool serve_wbmp_as_png(http::fields& header, std::string& body, const std::filesystem::path& helper) {
  // Header and body are rewritten only once the PNG exists, so both early returns leave them as
  // they came.
  const auto image = decode_content(body, content_codings(header), wbmp::kWbmpBodyCap);
  if (!image) return false;
  auto png = draw_wbmp_apart(*image, helper);
  if (!png) return false;
  // The size must be read before the move below, which leaves the string's content unspecified.
  make_replaced_header(header, "image/png", png->size());
  body = std::move(*png);
  return true;
}

}  // namespace lanyou::filter
