// Fetches the version page and applies the reply rules of the update check.
// Start at reply_announces_update; the fetch itself is one http_get with the check's settings.
#include "service/update_check.h"

#include <chrono>

#include "lanyou/build_settings.h"
#include "text/ascii_text.h"
#include "platform/http_client.h"
#include "settings/env_or.h"

namespace lanyou::service {
namespace {

constexpr std::string_view kMarker = "Ver:";

// Removes every marker in any letter case in one pass; text joined by a removal is not searched
// again, so "VVer:er:" keeps one "Ver:".
std::string remove_markers(std::string_view text) {
  std::string rest;
  rest.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text::starts_with_ignoring_ascii_case(text.substr(i), kMarker)) {
      i += kMarker.size();
    } else {
      rest.push_back(text[i++]);
    }
  }
  return rest;
}

}  // namespace

std::string version_page_url() { return settings::env_or("LANYOU_VERSION_URL", build_settings::kVersionUrl); }

bool reply_announces_update(std::string_view reply, std::string_view app_version) {
  if (reply.find(kMarker) == std::string_view::npos) return false;
  return remove_markers(reply) != app_version;
}

std::string fetch_version_reply(const std::string& url, std::stop_token stop) {
  platform::HttpGetOptions options;
  options.connect_timeout = std::chrono::milliseconds(3000);
  options.stop = std::move(stop);
  platform::HttpResult result = platform::http_get(url, options);
  return result.ok() ? std::move(result.body) : std::string();
}

bool CheckForUpdate(std::stop_token stop, std::string_view app_version) {
  return reply_announces_update(fetch_version_reply(version_page_url(), std::move(stop)), app_version);
}

}  // namespace lanyou::service
