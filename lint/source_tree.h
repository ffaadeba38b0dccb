// The tree of a well-formed deck read straight from its source text, so that every element,
// attribute and run of text knows the byte offset where it starts: libxml2 keeps only the line
// of an element, and the lint reports columns too. Start with read_source_tree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::lint {

struct SourceAttribute {
  std::string name;
  std::string value;     // references resolved, blanks normalised as XML does
  std::string_view raw;  // the value as written between its quotes
  std::size_t name_offset = 0;
  std::size_t value_offset = 0;  // of the first byte after the opening quote
};

// An element, or a run of character data (text or a CDATA section) between two pieces of markup.
struct SourceNode {
  bool is_text = false;
  std::size_t offset = 0;  // of the "<" of an element's start tag, or of a text's first byte
  std::string name;        // elements only
  std::vector<SourceAttribute> attributes;
  std::vector<SourceNode> children;
  std::string_view raw;  // text only: as written (for a CDATA section, its content)
  std::string value;     // text only: references resolved
  bool cdata = false;

  const SourceAttribute* attribute(std::string_view attribute_name) const;
};

struct SourceTree {
  std::string public_id;  // of the DOCTYPE; empty without one
  bool has_doctype = false;
  SourceNode root;  // the document element
};

// The tree of text, which libxml2 has already found well-formed (the scan trusts it and only
// stays within bounds). References to XML's five entities, nbsp, shy and character references are
// resolved; any other reference stays as written.
SourceTree read_source_tree(std::string_view text);

// The text with XML's five entities, nbsp, shy and character references resolved.
std::string resolve_references(std::string_view raw);

// Lines and columns of byte offsets in one text. Columns count code points.
class SourcePositions {
 public:
  explicit SourcePositions(std::string_view text);
  struct Position {
    int line;
    int column;
  };
  Position at(std::size_t offset) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> line_starts_;
};

}  // namespace lanyou::lint
