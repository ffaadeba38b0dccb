// Text put into HTML as it stands: the one escaping of the five characters that markup reads.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::text {

// `text` with &, <, >, " and ' written as character references, fit for element content and for
// attribute values in either quote.
std::string html_escaped(std::string_view text);

}  // namespace lanyou::text
