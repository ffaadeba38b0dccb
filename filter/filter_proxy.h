// The filtering proxy that stands between the web engine and the network: every response
// streams through untouched except WML pages, which arrive converted to HTML, and WBMP images,
// which arrive as PNG. Start with FilterProxy; its owner starts it, points the engine at port(),
// and routes with set_upstream.
#pragma once

#include "filter/MimeFilter.h"
#include "filter/wap_gateway.h"
#include "filter/wml_exchanges.h"
#include "filter/wml_cache.h"
#include "proxy/proxy_options.h"
#include "proxy/proxy_server.h"
#include "service/routing.h"
#include "wsp/pdu_trace.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::filter {

// A file that the proxy serves itself: its path below kOwnResourceBase ("style/main.css"), its
// media type, its bytes, and the Cache-Control value it goes out with (none when empty).
struct OwnResource {
  std::string path;
  std::string media_type;
  std::string body;
  std::string cache_control;
};

// The address under which the proxy serves its own files: a reserved name (".invalid" never
// resolves), so a request for it can only ever be answered by the proxy.
inline constexpr const char* kOwnResourceBase = "http://lanyou.invalid/";

struct FilterProxyOptions {
  // Where to listen. Anything but a loopback address exposes the proxy to other machines.
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: the system chooses
  // The style base of converted pages: a URL ending in "/" under which style/main.css lies.
  std::string exe_path_url;
  // The folder of WML cache files; none are written when it is empty.
  std::filesystem::path cache_folder = WmlCache::default_folder();
  std::uintmax_t cache_max_bytes = WmlCache::kDefaultMaxTotalBytes;
  // WML bodies larger than this pass on unconverted.
  std::size_t body_cap = kWmlBodyCap;
  // The helper process that decodes WBXML decks.
  std::filesystem::path wbxml_helper = default_wbxml_helper();
  // The helper process that draws WBMP images as PNG.
  std::filesystem::path wbmp_helper = default_wbmp_helper();
  // One line per failure; never shown to the user.
  proxy::ProxyLog log;
  // Who may use the proxy and where it may lead them; by default anyone who reaches it, anywhere.
  proxy::AccessRules access;
  // Where converted pages load the runtime scripts (runtime::script_resources(), by path below
  // this URL, which ends in "/"); when empty, the scripts are written into every page.
  std::string runtime_script_base;
  // Files the proxy answers itself below kOwnResourceBase, so a browser needs no other server for
  // the converted pages' look and runtime.
  std::vector<OwnResource> own_resources;
  // The WAP gateway that plain GET and POST requests are fetched through over WSP instead of
  // HTTP; none: HTTP, as every web browser goes. set_wap_gateway changes it later.
  std::optional<WapGateway> wap_gateway;
};

// A deck's bytes as they came from the site, kept in the WML cache, for saving the page.
struct ReceivedDeck {
  std::filesystem::path file;
  bool wbxml = false;
};

class FilterProxy : public service::ProcessProxy {
 public:
  explicit FilterProxy(FilterProxyOptions options);
  ~FilterProxy() override;
  FilterProxy(const FilterProxy&) = delete;
  FilterProxy& operator=(const FilterProxy&) = delete;

  // Binds and starts the proxy's own io threads. Throws boost::system::system_error when the
  // address cannot be bound.
  void start();
  // The bound port, once started.
  std::uint16_t port() const;
  // Closes the listener, ends every connection and joins the threads. Safe to call twice.
  void stop();

  // Sends every later request and tunnel through the proxy at "host:port", or direct for none.
  // Requests to a host name without a dot (a local name such as "localhost") always go direct.
  // Requests already on their way keep the route they got. False, changing nothing, when the
  // address is not a host and a port.
  bool set_upstream(const std::optional<std::string>& proxy) override;
  // The route that requests take now.
  proxy::UpstreamChoice upstream() const;

  // Fetches every later plain GET and POST through the WAP gateway, or over HTTP for none. The
  // gateway's answers are converted as the sites' own are; tunnels (HTTPS) still go direct.
  void set_wap_gateway(std::optional<WapGateway> gateway);
  std::optional<WapGateway> wap_gateway() const;
  // Every WSP and WTP PDU of the fetches through the gateway, the newest last.
  wsp::PduTrace& gateway_trace() { return gateway_trace_; }

  // Where the bytes of the deck last converted for `url` (its fragment aside) are kept, when it
  // is one of the last few decks converted and had a cache file.
  std::optional<ReceivedDeck> deck_as_received(std::string_view url) const;

  // The charsets the user chose for sites whose pages name none.
  SiteCharsets& site_charsets() { return site_charsets_; }

  // The last WML exchanges, for the deck inspector.
  const WmlExchanges& exchanges() const { return exchanges_; }

 private:
  proxy::UpstreamChoice choose_upstream(const proxy::RequestInfo& request) const;
  proxy::ResponseDecision on_response(const proxy::RequestInfo& request, proxy::ResponseHeader& header);
  proxy::ResponseDecision wbmp_decision(const proxy::RequestInfo& request, bool labelled_wbmp) const;
  std::optional<proxy::ReplacedResponse> on_request(const proxy::RequestInfo& request,
                                                    boost::beast::http::request_header<>& header) const;
  // For a request that goes through the WAP gateway: the blocking fetch that answers it.
  proxy::BlockingAnswer answer_request(const proxy::RequestInfo& request);
  // The reply as the web engine gets it: converted when it is a deck, as on_response does.
  proxy::ReplacedResponse as_converted(const proxy::RequestInfo& request, proxy::ReplacedResponse reply);
  const OwnResource* own_resource_for(std::string_view url) const;
  std::string failure_page(const proxy::RequestInfo& request, proxy::ProxyFailure failure, std::string_view reason,
                           const proxy::UpstreamChoice& failed_proxy) const;

  std::unique_ptr<WmlCache> cache_;
  SiteCharsets site_charsets_;
  runtime::PageNonces nonces_;
  FilterSettings settings_;
  std::vector<OwnResource> own_resources_;
  // Written from the hooks (on_request is const to the proxy's state, not to this record).
  mutable WmlExchanges exchanges_;
  void remember_deck(const std::string& url, std::string file, bool wbxml);

  // A deck converted lately: its address, and its cache file's path as the cache named it (made a
  // ReceivedDeck only when asked for).
  struct RecentDeck {
    std::string url;
    std::string file;
    bool wbxml = false;
  };
  mutable std::mutex decks_mutex_;
  std::deque<RecentDeck> recent_decks_;
  mutable std::mutex upstream_mutex_;
  proxy::UpstreamChoice upstream_;
  mutable std::mutex gateway_mutex_;
  std::optional<WapGateway> wap_gateway_;
  wsp::PduTrace gateway_trace_;
  // Last, so it stops before the state its callbacks use goes away.
  proxy::ProxyServer server_;
};

// The WML runtime's scripts as files of the proxy's own, for a proxy whose converted pages load
// them from kOwnResourceBase. Their names change with their text, so they go out to be kept for
// ever.
std::vector<OwnResource> own_runtime_scripts();

// True when the host of a request URL ("http://host:port/...") or tunnel target ("host:port")
// is a local name: one without a dot.
bool is_local_host_name(std::string_view url);

// "host:port" (or "[v6]:port") as a proxy address; nothing when it is not one.
std::optional<proxy::ProxyAddress> parse_proxy_address(std::string_view text);

}  // namespace lanyou::filter
