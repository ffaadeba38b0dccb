// Writing a libxml2 tree as text without libxml2's output buffers: one string, grown once.
// Start with tree_text; write_element walks the tree.
#include "deck/tree_text.h"

#include <cstring>
#include <string_view>

namespace lanyou::deck {
namespace {

std::string_view text_of(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// Character data: "&", "<" and ">" escaped (">" for "]]>"), and a carriage return as a reference,
// since reading it back would turn it into a line feed.
void append_text(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    std::string_view escaped;
    switch (c) {
      case '&': escaped = "&amp;"; break;
      case '<': escaped = "&lt;"; break;
      case '>': escaped = "&gt;"; break;
      case '\r': escaped = "&#13;"; break;
      default: continue;
    }
    out.append(text.substr(from, at - from));
    out.append(escaped);
    from = at + 1;
  }
  out.append(text.substr(from));
}

// An attribute value inside double quotes: as text, and also the quote and the white space that
// reading a value would turn into plain spaces.
void append_value(std::string& out, std::string_view value) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    std::string_view escaped;
    switch (c) {
      case '&': escaped = "&amp;"; break;
      case '<': escaped = "&lt;"; break;
      case '>': escaped = "&gt;"; break;
      case '"': escaped = "&quot;"; break;
      case '\n': escaped = "&#10;"; break;
      case '\r': escaped = "&#13;"; break;
      case '\t': escaped = "&#9;"; break;
      default: continue;
    }
    out.append(value.substr(from, at - from));
    out.append(escaped);
    from = at + 1;
  }
  out.append(value.substr(from));
}

void append_name(std::string& out, const xmlNs* ns, const xmlChar* name) {
  if (ns != nullptr && ns->prefix != nullptr) {
    out.append(text_of(ns->prefix));
    out += ':';
  }
  out.append(text_of(name));
}

void append_attributes(std::string& out, const xmlNode* element) {
  for (const xmlNs* declaration = element->nsDef; declaration != nullptr; declaration = declaration->next) {
    if (declaration->href == nullptr) continue;
    out.append(" xmlns");
    if (declaration->prefix != nullptr) {
      out += ':';
      out.append(text_of(declaration->prefix));
    }
    out.append("=\"");
    append_value(out, text_of(declaration->href));
    out += '"';
  }
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    out += ' ';
    append_name(out, attribute->ns, attribute->name);
    out.append("=\"");
    for (const xmlNode* part = attribute->children; part != nullptr; part = part->next) {
      if (part->type == XML_TEXT_NODE) append_value(out, text_of(part->content));
    }
    out += '"';
  }
}

void write_element(std::string& out, const xmlNode* element);

void write_children(std::string& out, const xmlNode* child) {
  for (; child != nullptr; child = child->next) {
    switch (child->type) {
      case XML_ELEMENT_NODE: write_element(out, child); break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE: append_text(out, text_of(child->content)); break;
      default: break;
    }
  }
}

// Recursion as deep as the tree, which recovery keeps within libxml2's depth limit.
void write_element(std::string& out, const xmlNode* element) {
  out += '<';
  append_name(out, element->ns, element->name);
  append_attributes(out, element);
  if (element->children == nullptr) {
    out.append("/>");
    return;
  }
  out += '>';
  write_children(out, element->children);
  out.append("</");
  append_name(out, element->ns, element->name);
  out += '>';
}

}  // namespace

std::string tree_text(const xmlNode* element, std::size_t size_hint) {
  std::string out;
  out.reserve(size_hint + size_hint / 8 + 64);
  write_element(out, element);
  return out;
}

}  // namespace lanyou::deck
