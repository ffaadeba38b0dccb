// Where the rules put their messages: each at the byte offset of the source where its fault
// starts, turned into a line and a column. Start with Report.
#pragma once

#include "lint/lint_message.h"
#include "lint/source_tree.h"
#include "lint/wml_grammar.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lanyou::lint {

class Report {
 public:
  Report(const SourcePositions& positions, std::vector<Message>& messages)
      : positions_(positions), messages_(messages) {}

  void add(std::size_t offset, Severity severity, std::string id, std::string text) {
    const auto position = positions_.at(offset);
    messages_.push_back({position.line, position.column, severity, std::move(id), std::move(text)});
  }
  void error(std::size_t offset, std::string id, std::string text) {
    add(offset, Severity::error, std::move(id), std::move(text));
  }

 private:
  const SourcePositions& positions_;
  std::vector<Message>& messages_;
};

// The rules on each element on its own: names, attributes and their values, content models.
void check_structure(const SourceNode& root, const Grammar& grammar, Report& report);

// The rules across the deck: ids, card targets, do names, event bindings, access control.
void check_deck(const SourceNode& root, Report& report);

}  // namespace lanyou::lint
