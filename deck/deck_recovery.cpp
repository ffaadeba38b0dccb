// recover_deck over libxml2 in recovering mode. Start with recover_deck; parse_wml_tree holds the
// parsing, tidy_tree the mending of what recovery leaves, and tree_text the way back to text.
#include "deck/deck_recovery.h"

#include "deck/deck_text.h"
#include "deck/deep_nesting.h"
#include "deck/tree_text.h"
#include "deck/well_formed_deck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/dict.h>

#include <cstring>
#include <memory>
#include <vector>

namespace lanyou::deck {
namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Recovery on, no network, no messages on standard error, and the declared encoding ignored
// since the text is UTF-8 by now: libxml2 then reads it as UTF-8, XML's default, without the
// encoding handler that naming UTF-8 would set up. No XML_PARSE_NOENT: entities declared as
// external are then never loaded. XML_PARSE_HUGE stays off, so libxml2's limits on depth and
// size hold.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                              XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA;

void initialise_libxml2_once() {
  // libxml2 wants its global tables set up once before threads parse at the same time.
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
}

bool is_wml_element(const xmlNode* node) {
  return node != nullptr && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), "wml") == 0;
}

struct ParserFree {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

using ParserPtr = std::unique_ptr<xmlParserCtxt, ParserFree>;

// Decks up to this size share their thread's parser; a bigger one gets a parser of its own, so
// that what it grew (tables sized for the big tree) is not kept after it.
constexpr std::size_t kSharedParserLimit = 64 * 1024;

// Each thread keeps one parser for ordinary decks and reuses it, which spares a typical deck
// nearly half of its recovery time (setting up the parser's tables and buffers). The name
// dictionary it shares with the trees grows with every new element or attribute name, so a
// parser that has collected many (decks full of invented names) is replaced.
xmlParserCtxt* thread_parser() {
  constexpr std::size_t kMostNames = 4096;
  thread_local ParserPtr parser;
  if (parser && parser->dict && static_cast<std::size_t>(xmlDictSize(parser->dict)) > kMostNames) parser.reset();
  if (!parser) parser.reset(xmlNewParserCtxt());
  return parser.get();
}

// The deck's tree, when its root is `wml`. `stopped` tells whether libxml2 gave up before the
// end of the text, as it does at its depth limit: recovery carries on past every other fault.
DocPtr parse_wml_tree(std::string_view text, bool& stopped) {
  stopped = false;
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  ParserPtr own_parser;
  xmlParserCtxt* parser = nullptr;
  if (text.size() <= kSharedParserLimit) {
    parser = thread_parser();
  } else {
    own_parser.reset(xmlNewParserCtxt());
    parser = own_parser.get();
  }
  if (!parser) return nullptr;
  DocPtr doc(xmlCtxtReadMemory(parser, text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions));
  // In recovering mode only libxml2's halting of the parse turns SAX off.
  stopped = parser->disableSAX != 0;
  if (!doc || !is_wml_element(xmlDocGetRootElement(doc.get()))) return nullptr;
  return doc;
}

// The text an entity reference stands for: the value of an entity the deck declares itself,
// when that value is plain text. Values holding markup or further references are left out, so
// that no chain of references can grow the deck, and external entities are never read.
std::string entity_text(xmlNode* reference) {
  const xmlEntity* entity = xmlGetDocEntity(reference->doc, reference->name);
  if (entity == nullptr || entity->etype != XML_INTERNAL_GENERAL_ENTITY || entity->content == nullptr) return {};
  const std::string_view value = reinterpret_cast<const char*>(entity->content);
  return value.find_first_of("&<") == std::string_view::npos ? std::string(value) : std::string();
}

bool is_plain_name(const xmlChar* name) { return xmlValidateNCName(name, 0) == 0; }

// True when libxml2, reading namespaces, accepts the declaration: its prefix is a plain name
// other than the reserved "xml" and "xmlns", and its namespace name is a valid URI other than
// the two reserved ones; an empty name only undeclares the default namespace. Recovery keeps
// declarations of names that are not URIs (stray bytes, spaces), and defaults from the deck's
// own DTD bind any prefix to anything.
bool is_accepted_declaration(const xmlNs* declaration) {
  const xmlChar* prefix = declaration->prefix;
  const xmlChar* name = declaration->href;
  if (prefix != nullptr &&
      (!is_plain_name(prefix) || xmlStrEqual(prefix, BAD_CAST "xml") || xmlStrEqual(prefix, BAD_CAST "xmlns"))) {
    return false;
  }
  if (name[0] == 0) return prefix == nullptr;
  if (xmlStrEqual(name, XML_XML_NAMESPACE) || xmlStrEqual(name, BAD_CAST "http://www.w3.org/2000/xmlns/")) return false;
  xmlURI* uri = xmlParseURI(reinterpret_cast<const char*>(name));
  if (uri == nullptr) return false;
  xmlFreeURI(uri);
  return true;
}

// Empties every declaration on the element that libxml2 would refuse. The serialiser skips a
// declaration without a namespace name, as it skips those libxml2 itself leaves for prefixes
// it could not find, and the names that used it lose their namespace in tidy_name.
void drop_refused_declarations(xmlNode* element) {
  for (xmlNs* declaration = element->nsDef; declaration != nullptr; declaration = declaration->next) {
    if (declaration->href != nullptr && !is_accepted_declaration(declaration)) {
      xmlFree(const_cast<xmlChar*>(declaration->href));
      declaration->href = nullptr;
    }
  }
}

// True when the namespace is the xml one, bound everywhere, or is declared with a namespace name
// on the element or an element around it where it stands now: a card lifted out of the element
// that declared its prefixes has left those declarations behind.
bool is_declared_around(const xmlNode* element, const xmlNs* ns) {
  if (ns == element->doc->oldNs) return true;
  for (; element != nullptr && element->type == XML_ELEMENT_NODE; element = element->parent) {
    for (const xmlNs* declaration = element->nsDef; declaration != nullptr; declaration = declaration->next) {
      if (declaration == ns) return declaration->href != nullptr;
    }
  }
  return false;
}

// The plain form of a name holding a colon: the part after its last colon, else the part before
// its first, whichever is a plain name, so "a:card" becomes "card", "age:" becomes "age" and
// "a:1x" becomes "a".
std::string plain_name(std::string_view name) {
  std::string plain(name.substr(name.rfind(':') + 1));
  if (is_plain_name(reinterpret_cast<const xmlChar*>(plain.c_str()))) return plain;
  plain = name.substr(0, name.find(':'));
  if (is_plain_name(reinterpret_cast<const xmlChar*>(plain.c_str()))) return plain;
  return "_";
}

// Makes the name of an element, or of an attribute of `element`, one that libxml2 reading
// namespaces accepts, as browsers' XML parsers do: it loses a namespace that is not declared
// where it stands, and a name with a colon in it becomes plain. In the tree a prefix lives in
// the namespace, so a colon in the name itself is what recovery kept of an unbound prefix or of
// a name that is no qualified name ("a:b:c", "a:", ":a", "a:1x"). True when it changed.
bool tidy_name(xmlNode* node, const xmlNode* element) {
  bool changed = false;
  if (node->ns != nullptr && !is_declared_around(element, node->ns)) {
    node->ns = nullptr;
    changed = true;
  }
  const char* name = reinterpret_cast<const char*>(node->name);
  if (std::strchr(name, ':') == nullptr) return changed;
  const std::string plain = plain_name(name);
  xmlNodeSetName(node, reinterpret_cast<const xmlChar*>(plain.c_str()));
  return true;
}

bool same_namespace(const xmlAttr* one, const xmlAttr* other) {
  if (one->ns == other->ns) return true;
  return one->ns != nullptr && other->ns != nullptr && xmlStrEqual(one->ns->href, other->ns->href);
}

// Gives the element's attributes accepted names and removes every attribute that repeats an
// earlier one's name in the same namespace (recovery keeps both, and the first is the one an
// element has), and any plain attribute named xmlns, which would declare the default namespace.
void tidy_attributes(xmlNode* element) {
  for (xmlAttr* attribute = element->properties; attribute != nullptr;) {
    xmlAttr* next = attribute->next;
    const bool renamed = tidy_name(reinterpret_cast<xmlNode*>(attribute), element);
    if (renamed && attribute->ns == nullptr && xmlStrEqual(attribute->name, BAD_CAST "xmlns")) xmlRemoveProp(attribute);
    attribute = next;
  }
  for (xmlAttr* first = element->properties; first != nullptr; first = first->next) {
    xmlAttr* later = first->next;
    while (later != nullptr) {
      xmlAttr* following = later->next;
      if (xmlStrEqual(later->name, first->name) && same_namespace(later, first)) xmlRemoveProp(later);
      later = following;
    }
  }
}

// Makes the tree serialise as a well-formed document of its own: references to entities the
// deck declares itself become their text, so no DOCTYPE is needed; processing instructions and
// comments go, since recovery keeps even a stray "<?xml ...?>" in the middle of a deck as one
// and comments with "--" inside; names and namespace declarations become ones that libxml2
// reading namespaces accepts, and repeated attributes go.
void tidy_nodes(xmlNode* node) {
  while (node != nullptr) {
    xmlNode* next = node->next;
    if (node->type == XML_ENTITY_REF_NODE) {
      const std::string text = entity_text(node);
      xmlNode* replacement = xmlNewDocText(node->doc, reinterpret_cast<const xmlChar*>(text.c_str()));
      xmlReplaceNode(node, replacement);
      xmlFreeNode(node);
    } else if (node->type == XML_PI_NODE || node->type == XML_COMMENT_NODE) {
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    } else if (node->type == XML_ELEMENT_NODE) {
      drop_refused_declarations(node);
      tidy_name(node, node);
      tidy_attributes(node);
      for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        tidy_nodes(attribute->children);
      }
      tidy_nodes(node->children);
    }
    node = next;
  }
}

bool is_card(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), "card") == 0;
}

// The cards among the descendants of these nodes, in document order, without those inside them.
void collect_cards(xmlNode* node, std::vector<xmlNode*>& cards) {
  for (; node != nullptr; node = node->next) {
    if (is_card(node)) {
      cards.push_back(node);
    } else if (node->type == XML_ELEMENT_NODE) {
      collect_cards(node->children, cards);
    }
  }
}

// Moves every card that recovery nested inside another element up to the deck's top level,
// right after the element it was in. libxml2 closes one element per mismatched end tag, so a
// single unclosed tag in one card would otherwise put every later card inside it.
void lift_nested_cards(xmlNode* wml) {
  for (xmlNode* top = wml->children; top != nullptr; top = top->next) {
    if (top->type != XML_ELEMENT_NODE) continue;
    std::vector<xmlNode*> nested;
    collect_cards(top->children, nested);
    xmlNode* after = top;
    for (xmlNode* card : nested) {
      xmlUnlinkNode(card);
      after = xmlAddNextSibling(after, card);
    }
  }
}

// Mends what recovery leaves in the tree of the `wml` element. The root keeps no prefix, so
// that the deck starts with "<wml".
void tidy_tree(xmlNode* wml) {
  lift_nested_cards(wml);
  drop_refused_declarations(wml);
  if (wml->ns != nullptr && (wml->ns->prefix != nullptr || !is_declared_around(wml, wml->ns))) wml->ns = nullptr;
  tidy_attributes(wml);
  tidy_nodes(wml->children);
}

// Where the first `wml` start tag outside comments begins, or npos.
std::size_t find_wml_start(std::string_view text) {
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    if (text.compare(at, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return std::string_view::npos;
      at = end + 3;
      continue;
    }
    const std::size_t after = at + 4;
    if (text.compare(at, 4, "<wml") == 0 && after < text.size() &&
        std::string_view(">/ \t\r\n").find(text[after]) != std::string_view::npos) {
      return at;
    }
    ++at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> recover_deck(std::string_view body, std::string_view charset) {
  initialise_libxml2_once();
  const std::string text = repair_markup(deck_text_as_utf8(body, charset));
  if (auto plain = well_formed_deck(text)) return plain;
  bool stopped = false;
  DocPtr doc = parse_wml_tree(text, stopped);
  const std::size_t root = doc && !stopped ? 0 : find_wml_start(text);
  if (!doc && !stopped) {
    if (root == std::string_view::npos || root == 0) return std::nullopt;
    doc = parse_wml_tree(std::string_view(text).substr(root), stopped);
  }
  // A deck nested past libxml2's limit loses everything after the level where libxml2 stopped;
  // read with its deepest levels flattened, it keeps all of its text.
  if (stopped && root != std::string_view::npos) {
    if (DocPtr flat = parse_wml_tree(flatten_deep_nesting(std::string_view(text).substr(root)), stopped)) {
      doc = std::move(flat);
    }
  }
  if (!doc) return std::nullopt;
  tidy_tree(xmlDocGetRootElement(doc.get()));
  return tree_text(xmlDocGetRootElement(doc.get()), text.size());
}

}  // namespace lanyou::deck
