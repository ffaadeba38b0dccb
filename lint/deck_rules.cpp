// The rules that look across the deck: unique ids, "#card" targets that exist, one do of a
// name per card and per template, one onevent of a type per element, and the access element.
#include "lint/report.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace lanyou::lint {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Visits node first and then its children in turn, so the rules meet elements in source order and
// "earlier" in a message means nearer the start of the deck. Text nodes are dropped here, so a
// visitor can take what it gets for an element.
template <typename Visit>
void each_element(const SourceNode& node, const Visit& visit) {
  if (node.is_text) return;
  visit(node);
  for (const SourceNode& child : node.children) each_element(child, visit);
}

std::string value_of(const SourceNode& node, std::string_view name) {
  const SourceAttribute* attr = node.attribute(name);
  return attr ? attr->value : std::string();
}

void check_ids(const SourceNode& root, Report& report) {
  std::map<std::string, const SourceNode*> first;
  each_element(root, [&](const SourceNode& node) {
    const SourceAttribute* id = node.attribute("id");
    if (!id) return;
    // emplace leaves the map alone when the id is already there, so a third use is compared with
    // the first holder, not the second. The stored pointers stay good because the tree does not
    // change during the check.
    const auto [found, inserted] = first.emplace(id->value, &node);
    if (inserted) return;
    const bool cards = node.name == "card" && found->second->name == "card";
    report.error(id->name_offset, cards ? "duplicate-card-id" : "duplicate-id",
                 "id " + quoted(id->value) + " is already the id of an earlier " + quoted(found->second->name) +
                     (cards ? ": the second card cannot be reached" : ""));
  });
}

void check_targets(const SourceNode& root, Report& report) {
  // The card ids are gathered before any link is looked at, so a link may point to a card further
  // down. A card without an id adds an empty string, which no link can match, since a bare "#" is
  // passed over below.
  std::set<std::string> cards;
  for (const SourceNode& child : root.children) {
    if (!child.is_text && child.name == "card") cards.insert(value_of(child, "id"));
  }
  each_element(root, [&](const SourceNode& node) {
    for (const SourceAttribute& attr : node.attributes) {
      if (attr.name != "href" && attr.name != "onenterforward" && attr.name != "onenterbackward" &&
          attr.name != "ontimer" && attr.name != "onpick") {
        continue;
      }
      // Only a target within this deck can be checked: "#" alone names nothing, "other.wml#a"
      // belongs to another deck, and a value with "$" depends on variables. "#menu" is looked up
      // as "menu".
      if (!attr.value.starts_with('#') || attr.value.size() < 2 || attr.value.find('$') != std::string::npos) continue;
      const std::string card = attr.value.substr(1);
      if (!cards.contains(card)) {
        report.error(attr.value_offset, "missing-card-target", quoted(attr.value) + " names no card of the deck");
      }
    }
  });
}

// Each do of one card (or of the template) has a name of its own: its name, or else its type.
void check_do_names(const SourceNode& holder, Report& report) {
  // The map lives for one holder, so a card and the template may each have a do of the same name.
  std::map<std::string, const SourceNode*> first;
  each_element(holder, [&](const SourceNode& node) {
    if (node.name != "do") return;
    const std::string name = node.attribute("name") ? value_of(node, "name") : value_of(node, "type");
    if (name.empty()) return;  // no type either: reported as a missing attribute
    // A do of type accept without a name clashes with a later do whose name is accept, since both
    // come to the same key.
    if (!first.emplace(name, &node).second) {
      report.error(node.offset, "duplicate-do-name",
                   "a second do named " + quoted(name) + " in one " + holder.name +
                       " (a do without a name is named by its type; a card's do may override the template's)");
    }
  });
}

// Which event types an element binds with onevent, and the attributes that bind them too.
std::vector<std::string_view> event_types(std::string_view element) {
  if (element == "card" || element == "template") return {"onenterforward", "onenterbackward", "ontimer"};
  if (element == "option") return {"onpick"};
  return {};
}

void check_events(const SourceNode& node, Report& report) {
  const auto types = event_types(node.name);
  if (types.empty()) return;
  std::set<std::string> bound;
  for (std::string_view type : types) {
    // Attributes go in first, so a card with an ontimer attribute and an onevent of type ontimer
    // fails the insert below and is reported at the onevent.
    if (node.attribute(type)) bound.insert(std::string(type));
  }
  for (const SourceNode& child : node.children) {
    if (child.is_text || child.name != "onevent") continue;
    const SourceAttribute* type = child.attribute("type");
    if (!type) continue;
    if (std::find(types.begin(), types.end(), type->value) == types.end()) {
      std::string allowed;
      for (std::string_view t : types) allowed += (allowed.empty() ? "" : ", ") + std::string(t);
      report.error(type->value_offset, "invalid-attribute-value",
                   quoted(type->value) + " is not an event of " + quoted(node.name) + ": it takes " + allowed);
    } else if (!bound.insert(type->value).second) {
      report.error(child.offset, "duplicate-onevent",
                   quoted(node.name) + " binds the event " + quoted(type->value) +
                       " twice (by an onevent, or by an onevent and its attribute)");
    }
  }
}

// Accepts "example.com" and a single label such as "com"; an empty value, ".com", "a..b" and
// "example.com:80" fail, the last because ":" is not in the allowed set.
bool is_domain(std::string_view domain) {
  if (domain.empty() || domain.front() == '.' || domain.find("..") != std::string_view::npos) return false;
  for (char c : domain) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool is_path(std::string_view path) {
  return path.find("://") == std::string_view::npos && !path.starts_with("//") &&
         path.find_first_of("?# ") == std::string_view::npos;
}

void check_access(const SourceNode& root, Report& report) {
  const SourceNode* first = nullptr;
  each_element(root, [&](const SourceNode& node) {
    if (node.name != "access") return;
    // Only the first access element has its domain and path checked; a later one gets this single
    // message and nothing more.
    if (first) {
      report.error(node.offset, "access-rule", "a deck has at most one access element");
      return;
    }
    first = &node;
    if (const SourceAttribute* domain = node.attribute("domain"); domain && !is_domain(domain->value)) {
      report.error(domain->value_offset, "access-rule",
                   "domain " + quoted(domain->value) +
                       " is not a host name or its suffix (such as example.com, without scheme, port or path)");
    }
    if (const SourceAttribute* path = node.attribute("path"); path && !is_path(path->value)) {
      report.error(
          path->value_offset, "access-rule",
          "path " + quoted(path->value) + " is not a URL path (such as /cgi-bin, without host, query or fragment)");
    }
  });
}

}  // namespace

// Messages come out rule by rule, not sorted by place in the deck. Do names are checked holder by
// holder, while check_events is offered each element and returns at once for those that take no
// events.
void check_deck(const SourceNode& root, Report& report) {
  check_ids(root, report);
  check_targets(root, report);
  for (const SourceNode& child : root.children) {
    if (!child.is_text && (child.name == "card" || child.name == "template")) check_do_names(child, report);
  }
  each_element(root, [&](const SourceNode& node) { check_events(node, report); });
  check_access(root, report);
}

}  // namespace lanyou::lint
