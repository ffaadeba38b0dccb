// Reads overrides of build settings from the environment (LANYOU_COMPANION, LANYOU_PROBE_URL, ...).
// The whole behaviour is env_or: an empty variable counts as unset, so "VAR=" restores the default.
#include "settings/env_or.h"

#include <cstdlib>

#include "lanyou/build_settings.h"

namespace lanyou::settings {

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::string(fallback);
  return value;
}

std::string companion_address() { return env_or("LANYOU_COMPANION", build_settings::kCompanionAddress); }

}  // namespace lanyou::settings
