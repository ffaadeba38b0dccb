// The small languages inside WML values: variable names, variable references in text and
// attribute values, and the format masks of input fields. Start with variable_reference_faults.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::lint {

// A fault at a byte offset of the value checked.
struct SyntaxFault {
  std::size_t offset = 0;
  std::string text;
};

// A WML variable name: a letter or "_", then letters, digits and "_" (ASCII only).
bool is_variable_name(std::string_view name);

// The faults of the references in text: "$$" is a dollar sign, "$name" and "$(name)" are
// references, "$(name:conversion)" takes escape, noesc or unesc (or e, n, u; in any letter
// case); any other "$" is a fault.
std::vector<SyntaxFault> variable_reference_faults(std::string_view text);

// The first fault of an input format mask: any number of the format codes A a N n X x M m and
// escaped characters "\c", optionally ended by one "*f" or "nf" (n from 1 to 9, f a format code).
std::optional<SyntaxFault> format_mask_fault(std::string_view mask);

}  // namespace lanyou::lint
