// wml2html --gateway: the WSP client fetches, and the filtering proxy's own conversion cycle
// (TStrMimeFilter) decodes WBXML and converts, so a page looks here as it does in the browser.
#include "wml2html/gateway_mode.h"

#include "deck/wbxml_decoder.h"
#include "filter/MimeFilter.h"
#include "filter/wap_gateway.h"
#include "filter/wml_response.h"
#include "settings/presets.h"
#include "wsp/client.h"
#include "wsp/pdu_trace.h"

#include <boost/beast/http/fields.hpp>

#include <iostream>
#include <variant>

namespace lanyou::wml2html {
namespace {

namespace http = boost::beast::http;

// Writes by length rather than as a C string, so a zero byte in the text does not cut it short.
// The flush comes before the stream is tested, because a full disk or a closed pipe may only show
// once the buffered bytes are really written.
int print(const std::string& text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}

// The deck as WML text: a WBXML deck decoded, a text deck as it came.
int print_raw(const wsp::FetchResponse& response) {
  if (!filter::is_wmlc_media_type(response.content_type)) return print(response.body);
  auto decoded = deck::decode_wbxml(response.body);
  // Decoding yields either an error or the text. The error is ruled out here, so the std::get for
  // the string below cannot throw.
  if (auto* error = std::get_if<deck::WbxmlError>(&decoded)) {
    std::cerr << "wml2html: the WBXML deck cannot be decoded: " << error->reason << "\n";
    return 1;
  }
  return print(std::get<std::string>(decoded));
}

}  // namespace

int run_gateway_mode(const GatewayRequest& request) {
  // The connectionless flag goes both into the address parsing and into the fetch options; the two
  // must agree.
  const auto gateway = filter::parse_wap_gateway(request.gateway, request.connectionless);
  if (!gateway) {
    std::cerr << "wml2html: --gateway needs HOST[:PORT], not " << request.gateway << "\n";
    return 2;
  }
  wsp::FetchOptions options;
  options.gateway_host = gateway->host;
  options.gateway_port = gateway->port;
  options.connectionless = request.connectionless;
  options.user_agent = settings::kPresets[0].user_agent;
  // The fetch options hold only a pointer to the trace, so it is declared at function scope, where
  // it outlives the fetch, and not inside the branch that turns it on.
  wsp::PduTrace trace;
  if (request.trace) {
    options.trace = &trace;
    trace.subscribe([](const wsp::TracedPdu& pdu) { std::cerr << "wml2html: trace: " << wsp::describe(pdu) << "\n"; });
  }
  const auto fetched = wsp::fetch(request.url, "GET", {}, {}, options);
  if (const auto* error = std::get_if<wsp::FetchError>(&fetched)) {
    std::cerr << "wml2html: " << request.url << " through " << request.gateway << ": " << wsp::describe(error->kind)
              << ": " << error->message << "\n";
    return 1;
  }
  const auto& response = std::get<wsp::FetchResponse>(fetched);
  // Binary and textual WML both count as a deck. Other types are turned away before anything is
  // printed, so standard output stays empty for them.
  const bool deck =
      filter::is_wmlc_media_type(response.content_type) || filter::is_wml_media_type(response.content_type);
  if (!deck) {
    std::cerr << "wml2html: the gateway answered " << response.status << " with "
              << (response.content_type.empty() ? "no content type" : response.content_type) << ", not a deck\n";
    return 1;
  }
  int status = 0;
  if (request.raw) {
    status = print_raw(response);
  } else {
    http::fields header;
    header.set(http::field::content_type, response.content_type);
    // The response is const and ReportData rewrites the body it is given, so it works on a copy,
    // which is then printed. Of the response's headers, the filter sees only the content type.
    std::string body = response.body;
    filter::FilterSettings filter_settings;
    filter_settings.exe_path_url = request.style_base;
    filter::TStrMimeFilter page(request.url, filter_settings);
    page.ReportData(header, body);
    status = print(body);
  }
  // This test comes after printing, so a deck sent with an error status is still shown: a 404 with
  // a WML body prints its page and then exits with 1, even if the printing succeeded.
  if (response.status >= 400) {
    std::cerr << "wml2html: the gateway answered " << response.status << "\n";
    return 1;
  }
  return status;
}

}  // namespace lanyou::wml2html
