// The elements and attributes of WML 1.1, 1.2 and 1.3 as their DTDs declare them: which
// attributes each element takes, which are required, what values they take, and the content
// model of each element. Start with grammar_for.
#pragma once

#include <string_view>
#include <vector>

namespace lanyou::lint {

enum class WmlVersion { v1_1, v1_2, v1_3 };

// "1.1", "1.2" or "1.3".
std::string_view version_name(WmlVersion version);

// What an attribute's value must be.
enum class ValueKind {
  cdata,                // anything
  vdata,                // anything, variable references included (they are checked)
  href,                 // a URL with variable references; "#name" must name a card of the deck
  id,                   // an XML ID, unique in the deck
  nmtoken,              // an XML name token (not checked further)
  number,               // digits
  length,               // digits, optionally followed by "%"
  enumeration,          // one of values
  variable_name,        // a WML variable name
  variable_name_vdata,  // a WML variable name, or variable references that make one
  format,               // an input format mask
};

struct AttributeRule {
  std::string_view name;
  ValueKind kind = ValueKind::cdata;
  bool required = false;
  std::vector<std::string_view> values = {};  // enumeration only
};

// One step of a content model: min..max children (max < 0: unbounded) whose names are in names.
struct Particle {
  std::vector<std::string_view> names;
  int min = 0;
  int max = -1;
};

struct ElementRule {
  std::string_view name;
  std::vector<AttributeRule> attributes;
  std::vector<Particle> content;  // in order; empty with text false: EMPTY
  bool text = false;              // #PCDATA allowed (the model is then one unbounded particle)

  const AttributeRule* attribute(std::string_view attribute_name) const;
};

struct Grammar {
  WmlVersion version;
  std::vector<ElementRule> elements;

  const ElementRule* element(std::string_view name) const;
};

// The grammar of version, built once.
const Grammar& grammar_for(WmlVersion version);

}  // namespace lanyou::lint
