// The anchor passes: StripDeclarations, ConvertBackAnchors and ConvertGoAnchors, which turns
// each anchor holding a go task into a small inline form. Start with ConvertGoAnchors.
#include "conversion/converter_rules.h"
#include "conversion/passes.h"
#include "conversion/text_ops.h"

#include <optional>

namespace lanyou::conversion {
namespace {

// The parts of one anchor element that holds a go task.
struct GoAnchor {
  std::string_view label_before;  // text before the go tag
  std::string_view go_attributes;
  std::string_view go_content;
  std::string_view label_after;  // text after the go element
};

// Reads the body of one anchor (the text between its start and end tags). The first go tag
// counts; a self-closing one is an empty go element. A go that is neither self-closing nor
// closed inside the anchor makes no form.
std::optional<GoAnchor> parse_go_anchor(text::Matcher& matcher, std::string_view body) {
  const ConverterRules& r = rules();
  auto go = matcher.first(r.go_tag, body);
  if (!go) return std::nullopt;
  GoAnchor anchor;
  anchor.label_before = body.substr(0, go->begin());
  anchor.go_attributes = go->group(1);
  if (anchor.go_attributes.ends_with('/')) {
    anchor.go_attributes.remove_suffix(1);
    anchor.label_after = body.substr(go->end());
    return anchor;
  }
  auto go_end = matcher.search(r.go_end, body, go->end());
  if (!go_end) return std::nullopt;
  anchor.go_content = body.substr(go->end(), go_end->begin() - go->end());
  anchor.label_after = body.substr(go_end->end());
  return anchor;
}

// One line per postfield that has a value and ends in "/>"; a value holding "$" (a WML
// variable) is also put into a search attribute, for the page script to resolve.
std::string carried_fields(text::Matcher& matcher, std::string_view go_content) {
  const std::string source = replace_ignoring_case(go_content, "postfield", kCarriedPostfield);
  std::string fields;
  for (auto field = matcher.first(rules().carried_field, source); field;
       field = matcher.next(rules().carried_field, source, *field)) {
    const std::string_view value = field->group(1);
    if (value.find('$') != std::string_view::npos) {
      fields += replace_ignoring_case(field->group(0), "input", "input search=\"" + std::string(value) + "\"");
    } else {
      fields += field->group(0);
    }
    fields += "\r\n";
  }
  return fields;
}

std::string go_form(text::Matcher& matcher, const GoAnchor& anchor) {
  std::string form(kFormStart);
  form += replace_ignoring_case(anchor.go_attributes, "href", "action");
  form += kFormAttributes;
  form += carried_fields(matcher, anchor.go_content);
  form += kSubmitStart;
  form += trim(anchor.label_before);
  form += trim(anchor.label_after);
  form += kSubmitEnd;
  return form;
}

}  // namespace

std::string StripDeclarations(Conversion& conversion, std::string document) {
  const ConverterRules& r = rules();
  std::string text = conversion.matcher.replace_all(r.xml_declaration, std::move(document), "");
  return conversion.matcher.replace_all(r.target_blank, std::move(text), "");
}

std::string ConvertBackAnchors(Conversion& conversion, std::string document) {
  const ConverterRules& r = rules();
  auto first = conversion.matcher.first(r.back_anchor, document);
  if (!first) return document;
  // Every back anchor gets the label of the first one.
  std::string link(kBackLinkStart);
  link += first->group(1);
  link += "</a>";
  return conversion.matcher.replace_all(r.back_anchor, std::move(document), link, first->begin());
}

std::string ConvertGoAnchors(Conversion& conversion, std::string document_text) {
  const std::string_view document = document_text;
  const ConverterRules& r = rules();
  text::Matcher& matcher = conversion.matcher;
  std::string out;
  std::size_t copied = 0;
  std::optional<text::Match> end;
  auto next_start = matcher.first(r.anchor_start, document);
  // Each anchor is read only up to its own end tag, so a form never takes in text that belongs
  // to another anchor or lies between anchors. Every search resumes where the last one of its
  // kind stopped, so the whole pass reads the page a bounded number of times.
  while (next_start) {
    const text::Match start = *next_start;
    if (!end || end->begin() < start.end()) end = matcher.search(r.anchor_end, document, start.end());
    if (!end) break;  // no anchor from here on is closed
    next_start = matcher.search(r.anchor_start, document, start.end());
    if (next_start && next_start->begin() < end->begin()) continue;  // unclosed: the element begins later
    const std::string_view body = document.substr(start.end(), end->begin() - start.end());
    if (auto anchor = parse_go_anchor(matcher, body)) {
      out.append(document.substr(copied, start.begin() - copied));
      out += go_form(matcher, *anchor);
      copied = end->end();
    }
  }
  if (copied == 0) return document_text;
  out.append(document.substr(copied));
  return out;
}

}  // namespace lanyou::conversion
