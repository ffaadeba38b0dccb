// The small languages inside WML values on their own: variable references and names, and input
// format masks, valid and not, with the offset of each fault.
#include "lint/value_syntax.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lanyou::lint {
namespace {

// Offsets count bytes from 0 within the value, not columns of the deck.
TEST(ValueSyntax, VariableReferences) {
  struct Case {
    std::string text;
    std::vector<std::size_t> fault_offsets;
  };
  // A fault points at the part that is wrong: the dollar sign if no name can start or the
  // parenthesis is not closed, the name's place in "$()", the conversion in "$(x:html)". Scanning
  // goes on after a fault: in "$5 and $(y:z)" the second is the z at 11.
  const std::vector<Case> cases = {
      {"no variables", {}},
      {"$a $_b $c1 $(d) $(e_2:escape) $(f:NoEsc) $(g:UNESC) $(h:e) $(i:N) $(j:u)", {}},
      {"$$ and $$(x) are dollar signs", {}},
      {"$a-b ends the name at the dash", {}},
      {"$", {0}},
      {"US$ 5", {2}},
      {"$1", {0}},
      {"$ (x)", {0}},
      {"$()", {2}},
      {"$(1x)", {2}},
      {"$( x )", {2}},
      {"$(x:html)", {4}},
      {"$(x:)", {4}},
      {"ok $(x", {3}},
      {"$5 and $(y:z)", {0, 11}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> offsets;
    for (const SyntaxFault& fault : variable_reference_faults(c.text)) offsets.push_back(fault.offset);
    EXPECT_EQ(offsets, c.fault_offsets) << c.text;
  }
}

TEST(ValueSyntax, VariableNames) {
  for (const char* name : {"a", "_", "_a1", "Name_2"}) EXPECT_TRUE(is_variable_name(name)) << name;
  // The dollar sign belongs to a reference and not to the name, and letters outside ASCII do not
  // count.
  for (const char* name : {"", "1a", "a-b", "a b", "$a", "é"}) EXPECT_FALSE(is_variable_name(name)) << name;
}

TEST(ValueSyntax, FormatMasks) {
  struct Case {
    std::string mask;
    std::optional<std::size_t> fault_offset;
  };
  // A star or a digit must be followed by exactly one code that ends the mask. Otherwise the fault
  // lies at the star or digit itself, so "2NA" gives 0 and not 2.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"AaNnXxMm", std::nullopt},
      {"*M", std::nullopt},
      {"NNN*N", std::nullopt},
      {"3N", std::nullopt},
      {"\\(NNN\\)", std::nullopt},
      {"\\-9n", std::nullopt},
      {"B", 0},
      {"NN0N", 2},
      {"*", 0},
      {"*Z", 0},
      {"*NN", 0},
      {"2NA", 0},
      {"N\\", 1},
      {"* N", 0},
      {"n n", 1},
  };
  for (const Case& c : cases) {
    const auto fault = format_mask_fault(c.mask);
    // Compares the optionals whole, so a fault at offset 0 is not taken for no fault.
    EXPECT_EQ(fault ? std::optional(fault->offset) : std::nullopt, c.fault_offset) << c.mask;
  }
}

}  // namespace
}  // namespace lanyou::lint
