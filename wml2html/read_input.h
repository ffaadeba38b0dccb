// Reading a deck for wml2html: a file, or standard input. Start with read_input.
#pragma once

#include <optional>
#include <string>

namespace lanyou::wml2html {

// The whole content of the file, or of standard input for none or "-"; on failure one line on
// standard error ("wml2html: cannot read NAME: reason") and nothing.
std::optional<std::string> read_input(const std::optional<std::string>& file);

}  // namespace lanyou::wml2html
