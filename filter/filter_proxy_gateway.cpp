// The filtering proxy's route through a WAP gateway: which requests take it, and the gateway's
// replies handed to the same conversion as the sites' own answers.
#include "filter/filter_proxy.h"

namespace lanyou::filter {

void FilterProxy::set_wap_gateway(std::optional<WapGateway> gateway) {
  std::lock_guard lock(gateway_mutex_);
  wap_gateway_ = std::move(gateway);
}

std::optional<WapGateway> FilterProxy::wap_gateway() const {
  std::lock_guard lock(gateway_mutex_);
  return wap_gateway_;
}

proxy::BlockingAnswer FilterProxy::answer_request(const proxy::RequestInfo& request) {
  auto gateway = wap_gateway();
  if (!gateway || !goes_through_gateway(request)) return {};
  return [this, request, gateway = std::move(*gateway)](const boost::beast::http::request_header<>& header,
                                                        std::string body) {
    // The exchange noted on the request's way in is the gateway's: its response header is the WSP
    // reply's, made HTTP.
    exchanges_.note_gateway(request.url,
                            wap_gateway_address(gateway) + (gateway.connectionless ? "（无连接）" : "（面向连接）"));
    return as_converted(request, fetch_through_gateway(gateway, request, header, std::move(body),
                                                       settings_.exe_path_url, &gateway_trace_));
  };
}

proxy::ReplacedResponse FilterProxy::as_converted(const proxy::RequestInfo& request, proxy::ReplacedResponse reply) {
  proxy::ResponseDecision decision = on_response(request, reply.header);
  if (!decision.replace || reply.body.size() > decision.buffer_cap) return reply;
  return decision.replace(std::move(reply.header), std::move(reply.body));
}

}  // namespace lanyou::filter
