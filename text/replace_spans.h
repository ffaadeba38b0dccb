// Replacing stretches of a text, given by their offsets, by one replacement: what a search and
// replace does once it has found its matches. Start with replace_spans.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::text {

// The begin and end offsets of a stretch of text.
using Span = std::pair<std::size_t, std::size_t>;

// The text with each span, in order and not overlapping, replaced by `replacement` (which must
// not point into the text).
std::string replace_spans(std::string text, const std::vector<Span>& spans, std::string_view replacement);

}  // namespace lanyou::text
