// The filtering proxy: the shared proxy engine with a response hook that converts WML pages
// and relabels WAP 2.0 pages, and an upstream that site routing switches. Start with
// FilterProxy::on_response.
#include "filter/filter_proxy.h"

#include "filter/error_page.h"
#include "filter/wap_accept.h"
#include "runtime/runtime_elements.h"
#include "text/host_port.h"
#include "wbmp/wbmp_header.h"

#include <chrono>

namespace lanyou::filter {
namespace {

namespace http = boost::beast::http;

// Responses that carry a whole document: a partial one (206) cannot be converted on its own.
bool is_whole_document(http::status status) {
  // Error statuses such as 404 count as whole, so a WML error page is converted too. Interim 1xx
  // responses do not, nor does a code that Beast does not know, which it reports as 0.
  const auto code = static_cast<unsigned>(status);
  return code >= 200 && code != 206;
}

template <typename Fields>
HeaderFields header_fields(const Fields& header) {
  HeaderFields fields;
  for (const auto& field : header) fields.emplace_back(field.name_string(), field.value());
  return fields;
}

// Conversions, and fetches through a WAP gateway (a deck and its images at once), run on these.
constexpr unsigned kHookThreads = 6;

}  // namespace

std::vector<OwnResource> own_runtime_scripts() {
  std::vector<OwnResource> scripts;
  for (const auto& script : runtime::script_resources()) {
    scripts.push_back(
        {script.path, "text/javascript; charset=utf-8", std::string(script.text), "max-age=31536000, immutable"});
  }
  return scripts;
}

bool is_local_host_name(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (!url.empty() && url.front() == '[') return false;  // an IPv6 address, never a name
  const std::string_view host = url.substr(0, url.find(':'));
  return !host.empty() && host.find('.') == std::string_view::npos;
}

// Port 0 passes as a number but cannot be connected to, so it is turned down here along with text
// that does not split.
std::optional<proxy::ProxyAddress> parse_proxy_address(std::string_view text) {
  auto address = text::split_host_port(text);
  if (!address || address->port == 0) return std::nullopt;
  return address;
}

FilterProxy::FilterProxy(FilterProxyOptions options)
    : cache_(options.cache_folder.empty() ? nullptr
                                          : std::make_unique<WmlCache>(options.cache_folder, options.cache_max_bytes)),
      settings_{std::move(options.exe_path_url),
                std::move(options.runtime_script_base),
                cache_.get(),
                options.body_cap,
                options.log,
                std::move(options.wbxml_helper),
                std::move(options.wbmp_helper),
                &site_charsets_,
                &nonces_},
      own_resources_(std::move(options.own_resources)),
      wap_gateway_(std::move(options.wap_gateway)),
      server_(proxy::ProxyOptions{
          .address = std::move(options.address),
          .port = options.port,
          // Requests through a WAP gateway wait on the gateway on these threads too.
          .hook_threads = kHookThreads,
          .choose_upstream = [this](const proxy::RequestInfo& request) { return choose_upstream(request); },
          .on_response = [this](const proxy::RequestInfo& request,
                                proxy::ResponseHeader& header) { return on_response(request, header); },
          .on_request = [this](const proxy::RequestInfo& request,
                               http::request_header<>& header) { return on_request(request, header); },
          .answer_request = [this](const proxy::RequestInfo& request,
                                   const http::request_header<>&) { return answer_request(request); },
          .failure_page =
              [this](const proxy::RequestInfo& request, proxy::ProxyFailure failure, std::string_view reason,
                     const proxy::UpstreamChoice& failed_proxy) {
                return failure_page(request, failure, reason, failed_proxy);
              },
          .log = std::move(options.log),
          .access = std::move(options.access),
      }) {}

FilterProxy::~FilterProxy() { stop(); }

void FilterProxy::start() { server_.start(); }

std::uint16_t FilterProxy::port() const { return server_.port(); }

void FilterProxy::stop() { server_.stop(); }

// No proxy leaves the choice empty, which means a direct connection. The text is parsed before the
// lock is taken, so a bad address returns early with the current route still in place.
bool FilterProxy::set_upstream(const std::optional<std::string>& proxy) {
  proxy::UpstreamChoice choice;
  if (proxy) {
    choice = parse_proxy_address(*proxy);
    if (!choice) return false;
  }
  std::lock_guard lock(upstream_mutex_);
  upstream_ = std::move(choice);
  return true;
}

// Returns a copy made under the lock, so a request keeps a consistent route even if set_upstream
// replaces it a moment later.
proxy::UpstreamChoice FilterProxy::upstream() const {
  std::lock_guard lock(upstream_mutex_);
  return upstream_;
}

// Local names bypass the proxy, as they do in the desktop's own proxy settings: a host on this
// machine or the local network is never sent to the companion service.
proxy::UpstreamChoice FilterProxy::choose_upstream(const proxy::RequestInfo& request) const {
  if (is_local_host_name(request.url)) return std::nullopt;
  return upstream();
}

std::optional<proxy::ReplacedResponse> FilterProxy::on_request(const proxy::RequestInfo& request,
                                                               http::request_header<>& header) const {
  if (const OwnResource* resource = own_resource_for(request.url)) {
    proxy::ReplacedResponse own;
    own.header.result(http::status::ok);
    own.header.set(http::field::content_type, resource->media_type);
    if (!resource->cache_control.empty()) own.header.set(http::field::cache_control, resource->cache_control);
    own.body = resource->body;
    return own;
  }
  // WAP servers pick WML or HTML by the Accept header; this browser renders WML, and asks for it
  // unless the tab presents it as a PC.
  const auto user_agent = field_text(header, http::field::user_agent);
  if (auto widened = with_wap_types(field_text(header, http::field::accept), user_agent)) {
    header.set(http::field::accept, *widened);
  }
  // As sent: the deck inspector shows it beside the response, if one comes that is a deck.
  exchanges_.note_request(request.method, request.url, header_fields(header));
  return std::nullopt;
}

// The engine names the port even when it is the default one: the host and the path decide.
const OwnResource* FilterProxy::own_resource_for(std::string_view url) const {
  if (own_resources_.empty() || host_of(url) != host_of(kOwnResourceBase)) return nullptr;
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return nullptr;
  // The leading slash is dropped because resource paths are stored without one, as in
  // "style/main.css". A query stays part of the path, and the comparison is exact, so
  // "style/main.css?x" finds nothing.
  const std::string_view path = url.substr(slash + 1);
  for (const auto& resource : own_resources_) {
    // The pointer leads into own_resources_, which is filled in the constructor and not changed
    // afterwards; that is also why no lock is needed here.
    if (resource.path == path) return &resource;
  }
  return nullptr;
}

std::string FilterProxy::failure_page(const proxy::RequestInfo& request, proxy::ProxyFailure failure,
                                      std::string_view reason, const proxy::UpstreamChoice& failed_proxy) const {
  using proxy::ProxyFailure;
  ErrorPageText text;
  switch (failure) {
    case ProxyFailure::refused: text.kind = PageError::refused; break;
    case ProxyFailure::unknown_host: text.kind = PageError::unknown_host; break;
    case ProxyFailure::timed_out: text.kind = PageError::timed_out; break;
    case ProxyFailure::reset: text.kind = PageError::reset; break;
    case ProxyFailure::other: text.kind = PageError::other; break;
  }
  // The only upstream this proxy is ever given is the companion service (routed sites): when it
  // is what failed, the site was never asked, and the page says so instead of blaming the site.
  if (failed_proxy) text.kind = PageError::companion_down;
  text.url = request.url;
  text.technical = std::string(reason);
  text.style_base = settings_.exe_path_url;
  return error_page_html(text);
}

void FilterProxy::remember_deck(const std::string& url, std::string file, bool wbxml) {
  constexpr std::size_t kRecentDecks = 64;
  std::lock_guard lock(decks_mutex_);
  std::erase_if(recent_decks_, [&](const RecentDeck& deck) { return deck.url == url; });
  recent_decks_.push_back({url, std::move(file), wbxml});
  if (recent_decks_.size() > kRecentDecks) recent_decks_.pop_front();
}

std::optional<ReceivedDeck> FilterProxy::deck_as_received(std::string_view url) const {
  url = url.substr(0, url.find('#'));
  std::lock_guard lock(decks_mutex_);
  for (const RecentDeck& deck : recent_decks_) {
    if (deck.url == url) return ReceivedDeck{deck.file, deck.wbxml};
  }
  return std::nullopt;
}

proxy::ResponseDecision FilterProxy::on_response(const proxy::RequestInfo& request, proxy::ResponseHeader& header) {
  const auto content_type = field_text(header, http::field::content_type);
  if (is_wap_xhtml_media_type(content_type)) {
    header.set(http::field::content_type, relabel_wap_xhtml(content_type));
    return {};
  }
  if (!is_whole_document(header.result())) return {};
  if (is_image_media_type(content_type)) return wbmp_decision(request, is_wbmp_media_type(content_type));
  const bool is_deck = is_wml_media_type(content_type) || is_wmlc_media_type(content_type);
  if (!is_deck) return {};

  exchanges_.note_response(request.url, header.result_int(), std::string(header.reason()), header_fields(header));
  proxy::ResponseDecision decision;
  decision.buffer_cap = settings_.body_cap;
  // A WBXML deck is decoded by a helper process, which the filter waits for.
  decision.blocks = is_wmlc_media_type(content_type);
  decision.replace = [this, url = request.url, wbxml = decision.blocks](proxy::ResponseHeader whole_header,
                                                                        std::string body) {
    const auto started = std::chrono::steady_clock::now();
    TStrMimeFilter filter(url, settings_);
    filter.KeepDeckText = true;
    filter.ReportData(whole_header, body);
    exchanges_.complete(
        url, std::move(filter.DeckText), std::move(filter.PageCharset), wbxml,
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started));
    if (!filter.CacheFileName.empty()) remember_deck(url, std::move(filter.CacheFileName), wbxml);
    return proxy::ReplacedResponse{std::move(whole_header), std::move(body)};
  };
  return decision;
}

// No web engine draws WBMP, the phones' own images; the helper draws them as PNG. Some servers
// send them under another image type, so those images too are read whole, up to a size no phone
// image reached (larger ones stream on untouched, and the proxy's buffers stay for the decks),
// and looked at; only a WBMP header starts the helper. The image is no deck: it goes to no WML
// cache file, and the engine's own cache keeps the PNG as the site's Cache-Control says.
proxy::ResponseDecision FilterProxy::wbmp_decision(const proxy::RequestInfo& request, bool labelled_wbmp) const {
  // 64 KiB of rows is 512 x 1024 pixels, several times a phone's screen.
  constexpr std::size_t kOtherImageCap = 64u * 1024u;
  proxy::ResponseDecision decision;
  decision.buffer_cap = labelled_wbmp ? wbmp::kWbmpBodyCap : kOtherImageCap;
  // The helper runs on a hook thread, never on an io thread.
  decision.blocks = true;
  decision.replace = [this, labelled_wbmp, url = request.url](proxy::ResponseHeader whole_header, std::string body) {
    if (!serve_wbmp_as_png(whole_header, body, settings_.wbmp_helper) && labelled_wbmp && settings_.log) {
      settings_.log("WBMP image could not be drawn; passed on as it came: " + url);
    }
    return proxy::ReplacedResponse{std::move(whole_header), std::move(body)};
  };
  return decision;
}

}  // namespace lanyou::filter
