#include "lint/xml_errors.h"

#include "lint/source_tree.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <string>

namespace lanyou::lint {
namespace {

struct ParserFree {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The text is UTF-8 by now, and libxml2 reads it as UTF-8 whatever its declaration says. No
// XML_PARSE_DTDLOAD or NOENT: the external DTD and external entities are never read.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA;

bool is_declared_by_every_wml_dtd(const xmlError& error) {
  if (error.code != XML_WAR_UNDECLARED_ENTITY || error.str1 == nullptr) return false;
  const std::string_view name = error.str1;
  return name == "nbsp" || name == "shy";
}

void collect_cb(void* context, xmlError* error) {
  auto* parser = static_cast<xmlParserCtxt*>(context);
  auto* messages = static_cast<std::vector<Message>*>(parser->_private);
  if (error == nullptr || messages == nullptr || is_declared_by_every_wml_dtd(*error)) return;
  std::string text = error->message ? error->message : "malformed XML";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const bool undeclared = error->code == XML_WAR_UNDECLARED_ENTITY;
  if (undeclared) text += " by any WML DTD";
  messages->push_back({error->line > 0 ? error->line : 1, error->int2 > 0 ? error->int2 : 1, Severity::error,
                       undeclared ? "unknown-entity" : "not-well-formed", std::move(text)});
}

}  // namespace

XmlReading read_xml(std::string_view utf8_text) {
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  XmlReading reading;
  std::vector<Message>& messages = reading.errors;
  reading.well_formed = false;
  if (utf8_text.size() > static_cast<std::size_t>(INT_MAX)) {
    messages.push_back({1, 1, Severity::error, "not-well-formed", "the deck is too large to read"});
    return reading;
  }
  // XML allows no NUL character; and libxml2 would take NULs among the first bytes for the mark
  // of UTF-16 or UCS-4 and read the text in that encoding.
  if (const std::size_t nul = utf8_text.find('\0'); nul != std::string_view::npos) {
    const auto position = SourcePositions(utf8_text).at(nul);
    messages.push_back({position.line, position.column, Severity::error, "not-well-formed",
                        "the deck holds a NUL character, which XML does not allow"});
    return reading;
  }
  std::unique_ptr<xmlParserCtxt, ParserFree> parser(
      xmlCreateMemoryParserCtxt(utf8_text.data(), static_cast<int>(utf8_text.size())));
  if (!parser) {
    messages.push_back({1, 1, Severity::error, "not-well-formed", "libxml2 could not start a parser"});
    return reading;
  }
  xmlCtxtUseOptions(parser.get(), kParseOptions);
  parser->_private = &messages;
  parser->sax->serror = collect_cb;
  parser->sax->initialized = XML_SAX2_MAGIC;
  xmlParseDocument(parser.get());
  const std::unique_ptr<xmlDoc, DocFree> doc(parser->myDoc);
  parser->myDoc = nullptr;
  reading.well_formed = parser->wellFormed != 0;
  if (!reading.well_formed && messages.empty()) {
    messages.push_back({1, 1, Severity::error, "not-well-formed", "the deck is not well-formed XML"});
  }
  return reading;
}

}  // namespace lanyou::lint
