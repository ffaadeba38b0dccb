/*
 * Gives the printed word for a severity: error, or else warning.
 */
#include "lint/lint_message.h"

namespace lanyou::lint {

std::string_view severity_name(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

}  // namespace lanyou::lint
