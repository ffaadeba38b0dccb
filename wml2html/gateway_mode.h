// wml2html --gateway: one URL fetched through a WAP gateway over WSP, as a phone fetched it,
// and printed as the filtering proxy would serve it. Start with run_gateway_mode.
#pragma once

#include <string>

namespace lanyou::wml2html {

struct GatewayRequest {
  std::string gateway;  // HOST or HOST:PORT
  std::string url;
  bool connectionless = false;  // connectionless WSP (port 9200) instead of a session (9201)
  bool raw = false;             // print the deck as WML text instead of the converted page
  bool trace = false;           // one line for each PDU to standard error, as it passes
  std::string style_base;
};

// Fetches, converts (or with raw only decodes) and prints to standard output; failures are
// one line on standard error. Returns the process's exit status: 0 for a page, 1 when the
// gateway failed or answered with an error status or a type that is not a deck, 2 for a
// malformed gateway address.
int run_gateway_mode(const GatewayRequest& request);

}  // namespace lanyou::wml2html
