// as_libxml2_reads_it: one strict libxml2 read and one write of the root element.
#include "tests/deck/libxml2_reading.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace lanyou::deck {

// Parses the text strictly and writes back only the root element, so the prolog drops out of the
// comparison.
std::optional<std::string> as_libxml2_reads_it(const std::string& xml) {
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlCtxtReadMemory(
          parser.get(), xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
          XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_IGNORE_ENC),
      xmlFreeDoc);
  // A namespace error, such as an unbound prefix, still yields a tree and only clears
  // nsWellFormed, so that flag is checked as well.
  if (doc == nullptr || !parser->wellFormed || !parser->nsWellFormed) return std::nullopt;
  std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> buffer(xmlBufferCreate(), xmlBufferFree);
  xmlNodeDump(buffer.get(), doc.get(), xmlDocGetRootElement(doc.get()), 0, 0);
  // The string copies the bytes before the buffer is freed on return.
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace lanyou::deck
