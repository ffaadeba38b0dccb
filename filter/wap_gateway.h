// The WAP gateway as the filtering proxy's upstream: which gateway, which requests go to it, and
// how one request is fetched through it over WSP and handed back as an HTTP response. Start
// with fetch_through_gateway; FilterProxy::set_wap_gateway switches the route.
#pragma once

#include "proxy/proxy_options.h"
#include "settings/wap_gateway_setting.h"

#include <boost/beast/http/message.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::wsp {
class PduTrace;
}

namespace lanyou::filter {

struct WapGateway {
  std::string host;
  std::uint16_t port = 0;  // 0: the usual port of the mode (9201 for sessions, 9200 connectionless)
  bool connectionless = false;
  // How long one request through the gateway may take, retries and session set-up included: a
  // phone gave up after about as long.
  std::chrono::milliseconds timeout{20000};

  bool operator==(const WapGateway&) const = default;
};

// "HOST", "HOST:PORT" or "[v6]" / "[v6]:PORT" with the mode given apart; nothing when malformed.
std::optional<WapGateway> parse_wap_gateway(std::string_view address, bool connectionless);

// The gateway of the setting; none when it is off or its address is malformed.
std::optional<WapGateway> gateway_of(const settings::WapGatewaySetting& setting);

// "host:port" as the settings keep it, the mode's usual port filled in.
std::string wap_gateway_address(const WapGateway& gateway);

// The mode as the settings spell it, and back: "connectionless" or "session"; nothing for another word.
std::string_view wap_gateway_mode_name(bool connectionless);
std::optional<bool> parse_wap_gateway_mode(std::string_view name);

// True for the requests a phone sent through its gateway: plain GET and POST.
bool goes_through_gateway(const proxy::RequestInfo& request);

// Fetches the request through the gateway and makes the gateway's reply an HTTP response: its
// status, content type and headers, as if the site had answered. When the gateway fails, the
// response is the Chinese error page that names the gateway (502), with its style below
// style_base. Each PDU goes into trace when there is one.
proxy::ReplacedResponse fetch_through_gateway(const WapGateway& gateway, const proxy::RequestInfo& request,
                                              const boost::beast::http::request_header<>& header, std::string body,
                                              const std::string& style_base, wsp::PduTrace* trace = nullptr);

}  // namespace lanyou::filter
