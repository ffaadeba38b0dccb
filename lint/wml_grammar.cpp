// The WML DTDs as tables. WML 1.2 adds to 1.1 the pre element, enctype on go and accesskey on
// a, anchor and input, and drops xml:lang from br; WML 1.3 adds cache-control on go.
#include "lint/wml_grammar.h"

#include <initializer_list>
#include <utility>

namespace lanyou::lint {
namespace {

using Names = std::vector<std::string_view>;

const Names kBoolean = {"true", "false"};

void add(std::vector<AttributeRule>& to, std::initializer_list<AttributeRule> rules) {
  to.insert(to.end(), rules.begin(), rules.end());
}

std::vector<AttributeRule> core() { return {{"id", ValueKind::id}, {"class", ValueKind::cdata}}; }

std::vector<AttributeRule> core_lang() {
  auto rules = core();
  add(rules, {{"xml:lang", ValueKind::nmtoken}});
  return rules;
}

std::vector<AttributeRule> with(std::vector<AttributeRule> base, std::initializer_list<AttributeRule> rules) {
  add(base, rules);
  return base;
}

AttributeRule boolean(std::string_view name) { return {name, ValueKind::enumeration, false, kBoolean}; }

Names joined(std::initializer_list<Names> parts) {
  Names out;
  for (const Names& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Mixed content: text and any number of the named elements in any order.
ElementRule mixed(std::string_view name, std::vector<AttributeRule> attributes, Names names) {
  return {name, std::move(attributes), {{std::move(names), 0, -1}}, true};
}

ElementRule empty(std::string_view name, std::vector<AttributeRule> attributes) {
  return {name, std::move(attributes), {}, false};
}

Grammar build(WmlVersion version) {
  const bool since_1_2 = version != WmlVersion::v1_1;
  const bool since_1_3 = version == WmlVersion::v1_3;
  const Names emph = {"em", "strong", "b", "i", "u", "big", "small"};
  const Names flow = joined({emph, {"br", "img", "anchor", "a", "table"}});
  const Names fields = joined({flow, {"input", "select", "fieldset"}});
  const Names task = {"go", "prev", "noop", "refresh"};
  const auto cardev = [](std::vector<AttributeRule> base) {
    return with(
        std::move(base),
        {{"onenterforward", ValueKind::href}, {"onenterbackward", ValueKind::href}, {"ontimer", ValueKind::href}});
  };
  const auto accesskey = [&](std::vector<AttributeRule> base) {
    if (since_1_2) add(base, {{"accesskey", ValueKind::vdata}});
    return base;
  };

  Grammar grammar{version, {}};
  auto& e = grammar.elements;
  e.push_back({"wml", core_lang(), {{{"head"}, 0, 1}, {{"template"}, 0, 1}, {{"card"}, 1, -1}}, false});
  Names card_body = {"do", "p"};
  if (since_1_2) card_body.push_back("pre");
  e.push_back({"card",
               cardev(with(core_lang(), {{"title", ValueKind::vdata}, boolean("newcontext"), boolean("ordered")})),
               {{{"onevent"}, 0, -1}, {{"timer"}, 0, 1}, {card_body, 0, -1}},
               false});
  e.push_back({"do",
               with(core_lang(), {{"type", ValueKind::cdata, true},
                                  {"label", ValueKind::vdata},
                                  {"name", ValueKind::nmtoken},
                                  boolean("optional")}),
               {{task, 1, 1}},
               false});
  e.push_back({"onevent", with(core(), {{"type", ValueKind::cdata, true}}), {{task, 1, 1}}, false});
  e.push_back({"head", core(), {{{"access", "meta"}, 1, -1}}, false});
  e.push_back({"template", cardev(core()), {{{"do", "onevent"}, 0, -1}}, false});
  e.push_back(empty("access", with(core(), {{"domain", ValueKind::cdata}, {"path", ValueKind::cdata}})));
  e.push_back(empty("meta", with(core(), {{"http-equiv", ValueKind::cdata},
                                          {"name", ValueKind::cdata},
                                          boolean("forua"),
                                          {"content", ValueKind::cdata, true},
                                          {"scheme", ValueKind::cdata}})));
  auto go = with(core(), {{"href", ValueKind::href, true},
                          boolean("sendreferer"),
                          {"method", ValueKind::enumeration, false, {"post", "get"}},
                          {"accept-charset", ValueKind::cdata}});
  if (since_1_2) add(go, {{"enctype", ValueKind::vdata}});
  if (since_1_3) add(go, {{"cache-control", ValueKind::enumeration, false, {"no-cache"}}});
  e.push_back({"go", go, {{{"postfield", "setvar"}, 0, -1}}, false});
  e.push_back({"prev", core(), {{{"setvar"}, 0, -1}}, false});
  e.push_back({"refresh", core(), {{{"setvar"}, 0, -1}}, false});
  e.push_back(empty("noop", core()));
  e.push_back(empty("postfield", with(core(), {{"name", ValueKind::vdata, true}, {"value", ValueKind::vdata, true}})));
  e.push_back(empty("setvar",
                    with(core(), {{"name", ValueKind::variable_name_vdata, true}, {"value", ValueKind::vdata, true}})));
  e.push_back({"select",
               with(core_lang(), {{"title", ValueKind::vdata},
                                  {"name", ValueKind::variable_name},
                                  {"value", ValueKind::vdata},
                                  {"iname", ValueKind::variable_name},
                                  {"ivalue", ValueKind::vdata},
                                  boolean("multiple"),
                                  {"tabindex", ValueKind::number}}),
               {{{"optgroup", "option"}, 1, -1}},
               false});
  e.push_back({"optgroup", with(core_lang(), {{"title", ValueKind::vdata}}), {{{"optgroup", "option"}, 1, -1}}, false});
  e.push_back(
      mixed("option",
            with(core_lang(), {{"value", ValueKind::vdata}, {"title", ValueKind::vdata}, {"onpick", ValueKind::href}}),
            {"onevent"}));
  e.push_back(empty("input", accesskey(with(core_lang(), {{"name", ValueKind::variable_name, true},
                                                          {"type", ValueKind::enumeration, false, {"text", "password"}},
                                                          {"value", ValueKind::vdata},
                                                          {"format", ValueKind::format},
                                                          boolean("emptyok"),
                                                          {"size", ValueKind::number},
                                                          {"maxlength", ValueKind::number},
                                                          {"tabindex", ValueKind::number},
                                                          {"title", ValueKind::vdata}}))));
  e.push_back(mixed("fieldset", with(core_lang(), {{"title", ValueKind::vdata}}), joined({fields, {"do"}})));
  e.push_back(empty("timer", with(core(), {{"name", ValueKind::variable_name}, {"value", ValueKind::vdata, true}})));
  e.push_back(empty("img", with(core_lang(), {{"alt", ValueKind::vdata, true},
                                              {"src", ValueKind::href, true},
                                              {"localsrc", ValueKind::vdata},
                                              {"vspace", ValueKind::length},
                                              {"hspace", ValueKind::length},
                                              {"align", ValueKind::enumeration, false, {"top", "middle", "bottom"}},
                                              {"height", ValueKind::length},
                                              {"width", ValueKind::length}})));
  e.push_back(mixed("anchor", accesskey(with(core_lang(), {{"title", ValueKind::vdata}})),
                    {"br", "img", "go", "prev", "refresh"}));
  e.push_back(mixed("a", accesskey(with(core_lang(), {{"href", ValueKind::href, true}, {"title", ValueKind::vdata}})),
                    {"br", "img"}));
  e.push_back({"table",
               with(core_lang(),
                    {{"title", ValueKind::vdata}, {"align", ValueKind::cdata}, {"columns", ValueKind::number, true}}),
               {{{"tr"}, 1, -1}},
               false});
  e.push_back({"tr", core(), {{{"td"}, 1, -1}}, false});
  e.push_back(mixed("td", core_lang(), joined({emph, {"br", "img", "anchor", "a"}})));
  for (std::string_view name : emph) e.push_back(mixed(name, core_lang(), flow));
  e.push_back(mixed("p",
                    with(core_lang(), {{"align", ValueKind::enumeration, false, {"left", "right", "center"}},
                                       {"mode", ValueKind::enumeration, false, {"wrap", "nowrap"}}}),
                    joined({fields, {"do"}})));
  e.push_back(empty("br", since_1_2 ? core() : core_lang()));
  if (since_1_2) {
    e.push_back(mixed("pre", with(core(), {{"xml:space", ValueKind::enumeration, false, {"preserve"}}}),
                      {"a", "br", "i", "b", "em", "strong", "input", "select"}));
  }
  return grammar;
}

}  // namespace

std::string_view version_name(WmlVersion version) {
  switch (version) {
    case WmlVersion::v1_1: return "1.1";
    case WmlVersion::v1_2: return "1.2";
    case WmlVersion::v1_3: return "1.3";
  }
  return "1.3";
}

const AttributeRule* ElementRule::attribute(std::string_view attribute_name) const {
  for (const AttributeRule& rule : attributes) {
    if (rule.name == attribute_name) return &rule;
  }
  return nullptr;
}

const ElementRule* Grammar::element(std::string_view name) const {
  for (const ElementRule& rule : elements) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

const Grammar& grammar_for(WmlVersion version) {
  static const Grammar kGrammars[] = {build(WmlVersion::v1_1), build(WmlVersion::v1_2), build(WmlVersion::v1_3)};
  return kGrammars[static_cast<int>(version)];
}

}  // namespace lanyou::lint
