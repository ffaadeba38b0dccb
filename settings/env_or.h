// The one place where the program reads an override of a build setting from the environment.
// Start at env_or; callers pass the variable's name and the build setting it overrides.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::settings {

// The value of the environment variable `name`, or `fallback` when it is unset or empty.
std::string env_or(const char* name, std::string_view fallback);

// The companion service's address as "host:port": LANYOU_COMPANION when set, else the built-in
// one. The browser, its watchdog and the companion itself all read it here.
std::string companion_address();

}  // namespace lanyou::settings
