// The update check without its window: fetch the maker's version page and decide whether to prompt.
// Start at CheckForUpdate; reply_announces_update holds the rules for the reply's text.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

namespace lanyou::service {

// The program's own version, as the version page names it.
inline constexpr std::string_view AppVersion = "Beta 1.0.0";

// The version page: build setting kVersionUrl, or LANYOU_VERSION_URL from the environment.
std::string version_page_url();

// Whether a version page reply asks for the update prompt. A reply without "Ver:" (exact case)
// never does. Otherwise every "Ver:" in any letter case is removed, one left-to-right pass, and
// what remains must equal `app_version` byte for byte, untrimmed; any difference prompts, so
// an older version named by the server prompts too.
bool reply_announces_update(std::string_view reply, std::string_view app_version = AppVersion);

// The body of the version page at `url`, fetched straight (no proxy), 3000 ms to connect, no
// redirects, or the empty text on any failure (no connection, an error status, a broken reply).
// No bound on the whole request: a stop request ends a reply that never comes.
std::string fetch_version_reply(const std::string& url, std::stop_token stop = {});

// Fetches the version page (version_page_url) and returns whether the update prompt should show
// for a program of version `app_version`.
bool CheckForUpdate(std::stop_token stop = {}, std::string_view app_version = AppVersion);

}  // namespace lanyou::service
