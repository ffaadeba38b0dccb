// decode_wbxml over libwbxml2's WBXML-to-XML converter. Start with decode_wbxml.
#include "deck/wbxml_decoder.h"

#include "deck/wbxml_scan.h"

#include <wbxml/wbxml.h>

#include <cstdlib>
#include <memory>

namespace lanyou::deck {
namespace {

struct ConverterDestroy {
  void operator()(WBXMLConvWBXML2XML* converter) const { wbxml_conv_wbxml2xml_destroy(converter); }
};

// libwbxml2 allocates its output with malloc and offers no function of its own to free it.
struct MallocFree {
  void operator()(WB_UTINY* text) const { std::free(text); }
};

WbxmlError error_of(WBXMLError code) {
  return WbxmlError{reinterpret_cast<const char*>(wbxml_errors_string(code))};
}

}  // namespace

WbxmlResult decode_wbxml(std::string_view body) {
  if (auto refused = scan_wbxml(body)) return *refused;
  WBXMLConvWBXML2XML* created = nullptr;
  if (const WBXMLError code = wbxml_conv_wbxml2xml_create(&created); code != WBXML_OK) return error_of(code);
  std::unique_ptr<WBXMLConvWBXML2XML, ConverterDestroy> converter(created);
  wbxml_conv_wbxml2xml_set_gen_type(converter.get(), WBXML_GEN_XML_COMPACT);
  // Blanks between words and tags belong to the text in WML; the compact form would drop them.
  wbxml_conv_wbxml2xml_enable_preserve_whitespaces(converter.get());

  // libwbxml2 takes a non-const pointer but only reads the input.
  std::string input(body);
  WB_UTINY* xml = nullptr;
  WB_ULONG xml_length = 0;
  const WBXMLError code = wbxml_conv_wbxml2xml_run(converter.get(), reinterpret_cast<WB_UTINY*>(input.data()),
                                                   static_cast<WB_ULONG>(input.size()), &xml, &xml_length);
  std::unique_ptr<WB_UTINY, MallocFree> output(xml);
  if (code != WBXML_OK) return error_of(code);
  if (!output) return WbxmlError{"no output"};
  return std::string(reinterpret_cast<const char*>(output.get()), xml_length);
}

}  // namespace lanyou::deck
