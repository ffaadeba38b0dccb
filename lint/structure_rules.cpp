// The rules on each element on its own, from the DTD of the deck's version: known names,
// attributes and their values, and what each element may contain, in which order.
#include "lint/report.h"
#include "lint/value_syntax.h"

#include <algorithm>
#include <optional>
#include <string>

namespace lanyou::lint {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// An empty text counts as blank.
bool is_blank_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// " (WML 1.2 and later have it)" when a later version than the deck's knows the element or
// attribute, else nothing.
std::string later_versions_note(WmlVersion version, std::string_view element, std::string_view attribute) {
  for (WmlVersion later : {WmlVersion::v1_2, WmlVersion::v1_3}) {
    // The comparison needs the values of WmlVersion to rise with the versions. The loop goes
    // upwards, so the note names the earliest later version that fits.
    if (static_cast<int>(later) <= static_cast<int>(version)) continue;
    const ElementRule* rule = grammar_for(later).element(element);
    // An empty attribute name asks about the element alone.
    if (rule && (attribute.empty() || rule->attribute(attribute))) {
      return " (WML " + std::string(version_name(later)) + " and later have it)";
    }
  }
  return "";
}

// The content model as the DTD writes it: "(head?, template?, card+)".
std::string model_text(const ElementRule& rule) {
  std::string out = "(";
  for (std::size_t i = 0; i < rule.content.size(); ++i) {
    const Particle& particle = rule.content[i];
    if (i > 0) out += ", ";
    std::string names;
    for (std::size_t j = 0; j < particle.names.size(); ++j)
      names += (j > 0 ? " | " : "") + std::string(particle.names[j]);
    out += particle.names.size() > 1 ? "(" + names + ")" : names;
    // A particle of exactly one gets no sign; a negative max means no upper limit. A choice keeps
    // its own brackets, so the sign applies to the whole of it, as in "(a | b)*".
    if (particle.min == 0 && particle.max == 1) out += "?";
    else if (particle.min == 0) out += "*";
    else if (particle.max < 0) out += "+";
  }
  return out + ")";
}

bool is_number(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Walks the tree from the root down, checking an element's attributes, then its content, then its
// children. It only borrows the grammar and the report, which must outlive it.
class StructureCheck {
 public:
  StructureCheck(const Grammar& grammar, Report& report) : grammar_(grammar), report_(report) {}

  void element(const SourceNode& node) {
    const ElementRule* rule = grammar_.element(node.name);
    if (!rule) {
      report_.error(node.offset, "unknown-element",
                    "element " + quoted(node.name) + " is not part of WML " +
                        std::string(version_name(grammar_.version)) +
                        later_versions_note(grammar_.version, node.name, ""));
    } else {
      attributes(node, *rule);
      content(node, *rule);
    }
    // The children of an unknown element are still checked, so one wrong name does not hide the
    // faults inside it.
    for (const SourceNode& child : node.children) {
      if (child.is_text) {
        // The raw text is searched, not the resolved value, because a fault's offset is added to
        // the source offset; a resolved "&amp;" would shift what follows by four bytes.
        references(child.offset, child.raw);
      } else {
        element(child);
      }
    }
  }

 private:
  void references(std::size_t offset, std::string_view raw) {
    for (const SyntaxFault& fault : variable_reference_faults(raw)) {
      report_.error(offset + fault.offset, "invalid-variable-reference", fault.text);
    }
  }

  void value(const SourceNode& node, const SourceAttribute& attr, const AttributeRule& rule) {
    const auto invalid = [&](std::string why) {
      report_.error(attr.value_offset, "invalid-attribute-value",
                    quoted(attr.value) + " is not a value of attribute " + quoted(attr.name) + " of " +
                        quoted(node.name) + ": " + why);
    };
    const auto variable_name = [&] {
      if (!is_variable_name(attr.value)) {
        report_.error(attr.value_offset, "invalid-variable-name",
                      quoted(attr.value) + " is not a variable name (a letter or _, then letters, digits or _)");
      }
    };
    switch (rule.kind) {
      // These kinds take any value as far as this check goes; duplicate ids are left to
      // check_deck.
      case ValueKind::cdata:
      case ValueKind::id:
      case ValueKind::nmtoken: break;
      case ValueKind::vdata:
      case ValueKind::href: references(attr.value_offset, attr.raw); break;
      case ValueKind::number:
        if (!is_number(attr.value)) invalid("it takes digits");
        break;
      case ValueKind::length: {
        std::string_view digits = attr.value;
        // One "%" is taken off and the rest must be digits: "50%" passes, while "%" leaves nothing
        // and "50%%" leaves "50%", and both fail.
        if (digits.ends_with('%')) digits.remove_suffix(1);
        if (!is_number(digits)) invalid("it takes digits, or digits and \"%\"");
        break;
      }
      case ValueKind::enumeration:
        if (!contains(rule.values, attr.value)) {
          std::string values;
          for (std::string_view allowed : rule.values) values += (values.empty() ? "" : ", ") + std::string(allowed);
          invalid("it takes " + values);
        }
        break;
      case ValueKind::variable_name: variable_name(); break;
      case ValueKind::variable_name_vdata:
        // A "$" decides how the value is read: with one it is text holding variable references,
        // without one it must itself be a variable name.
        if (attr.raw.find('$') != std::string_view::npos) references(attr.value_offset, attr.raw);
        else variable_name();
        break;
      case ValueKind::format:
        if (const auto fault = format_mask_fault(attr.value)) {
          // The fault's offset counts bytes of the resolved value, which fit the source only if
          // nothing was resolved. In "&#78;Q" the value is "NQ" with the fault at 1, though Q
          // stands at 5 in the source; the message then points to the start of the value.
          const std::size_t at = attr.raw == attr.value ? attr.value_offset + fault->offset : attr.value_offset;
          report_.error(at, "invalid-format", "format " + quoted(attr.value) + ": " + fault->text);
        }
        break;
    }
  }

  void attributes(const SourceNode& node, const ElementRule& rule) {
    for (const SourceAttribute& attr : node.attributes) {
      if (const AttributeRule* attribute_rule = rule.attribute(attr.name)) {
        value(node, attr, *attribute_rule);
      } else {
        report_.error(attr.name_offset, "unknown-attribute",
                      "element " + quoted(node.name) + " has no attribute " + quoted(attr.name) + " in WML " +
                          std::string(version_name(grammar_.version)) +
                          later_versions_note(grammar_.version, node.name, attr.name));
      }
    }
    // A missing attribute has no place of its own, so it is reported at the element's start tag.
    // One that is present but empty counts as there.
    for (const AttributeRule& attribute_rule : rule.attributes) {
      if (attribute_rule.required && !node.attribute(attribute_rule.name)) {
        report_.error(node.offset, "missing-attribute",
                      "element " + quoted(node.name) + " needs attribute " + quoted(attribute_rule.name));
      }
    }
  }

  void missing(const SourceNode& node, const ElementRule& rule, const Particle& particle) {
    // The message speaks of a task because naming just the first choice of the particle, as below,
    // would mislead here.
    if (node.name == "do" || node.name == "onevent") {
      report_.error(node.offset, "missing-task",
                    "element " + quoted(node.name) + " needs a task: one of go, prev, noop or refresh");
    } else {
      report_.error(
          node.offset, "missing-element",
          "element " + quoted(node.name) + " needs " + quoted(particle.names.front()) + " in it " + model_text(rule));
    }
  }

  // Matches the children against the model in one forward pass. at is the particle reached and
  // count how many children it has taken; the cursor does not go back. With "(head?, template?,
  // card+)", a card moves at from 0 to 2, and a template after it finds no place and is reported
  // as misplaced.
  void content(const SourceNode& node, const ElementRule& rule) {
    const std::vector<Particle>& model = rule.content;
    std::size_t at = 0;
    int count = 0;
    // Keeps an element to one message about missing content, however many particles are short.
    bool reported_missing = false;
    for (const SourceNode& child : node.children) {
      if (child.is_text) {
        if (!rule.text && !is_blank_text(child.value)) {
          // Points the message at the first visible character instead of the blanks or line breaks
          // before it.
          const std::size_t lead = child.raw.find_first_not_of(" \t\r\n");
          report_.error(child.offset + (lead == std::string_view::npos ? 0 : lead), "misplaced-text",
                        "text is not allowed directly in " + quoted(node.name) +
                            (model.empty() ? " (it is always empty)" : " " + model_text(rule)));
        }
        continue;
      }
      if (!grammar_.element(child.name)) continue;  // reported as unknown on its own
      // The search works on copies, so a child that fits nowhere leaves the cursor as it was and
      // the next sibling is judged as if the misplaced one were absent.
      std::size_t try_at = at;
      int try_count = count;
      const Particle* skipped_required = nullptr;
      while (try_at < model.size() && (!contains(model[try_at].names, child.name) ||
                                       (model[try_at].max >= 0 && try_count >= model[try_at].max))) {
        // Passing a particle that has not reached its min means something required was left out.
        // Only the first is kept, and it is reported only if the child then finds a place, so a
        // misplaced child does not also cause a message about missing content.
        if (try_count < model[try_at].min && !skipped_required) skipped_required = &model[try_at];
        ++try_at;
        try_count = 0;
      }
      if (try_at == model.size()) {
        std::string where = rule.text ? "" : model.empty() ? " (it is always empty)" : " here " + model_text(rule);
        report_.error(child.offset, "misplaced-element",
                      "element " + quoted(child.name) + " is not allowed in " + quoted(node.name) + where);
        continue;
      }
      if (skipped_required && !reported_missing) {
        missing(node, rule, *skipped_required);
        reported_missing = true;
      }
      at = try_at;
      count = try_count + 1;
    }
    for (std::size_t i = at; i < model.size() && !reported_missing; ++i) {
      // The particle reached is judged by its count, the later ones by zero. If the model above
      // has only a head, at is 0 and count 1; template may be absent, but card has 0 of its 1 and
      // is reported.
      if ((i == at ? count : 0) < model[i].min) {
        missing(node, rule, model[i]);
        reported_missing = true;
      }
    }
  }

  const Grammar& grammar_;
  Report& report_;
};

}  // namespace

void check_structure(const SourceNode& root, const Grammar& grammar, Report& report) {
  StructureCheck(grammar, report).element(root);
}

}  // namespace lanyou::lint
