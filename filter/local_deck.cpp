// Reading one local file and, for a deck, running the filter's conversion on it.
#include "filter/local_deck.h"

#include <fstream>
#include <iterator>
#include <map>

namespace lanyou::filter {

namespace http = boost::beast::http;

std::string local_media_type(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".wml", "text/vnd.wap.wml"},
      {".wmlc", "application/vnd.wap.wmlc"},
      {".wmls", "text/vnd.wap.wmlscript"},
      {".wmlsc", "application/vnd.wap.wmlscriptc"},
      {".wbmp", "image/vnd.wap.wbmp"},
      {".html", "text/html"},
      {".htm", "text/html"},
      {".css", "text/css"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
  };
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto found = kTypes.find(extension);
  return found == kTypes.end() ? std::string() : found->second;
}

std::optional<LocalFile> read_local_file(const std::filesystem::path& file, const FilterSettings& settings) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  LocalFile local{local_media_type(file), {}, {}};
  if (local.media_type.empty()) return std::nullopt;
  local.body.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::nullopt;
  if (!is_wml_media_type(local.media_type) && !is_wmlc_media_type(local.media_type)) {
    // A page of HTML beside the decks shows, but runs no script: it would run as the local-deck
    // origin, which may read the decks and units of every folder.
    local.headers.emplace_back("Content-Security-Policy", kLocalFilePolicy);
    return local;
  }

  // A deck goes through the cycle of a response that names no charset, so the deck's own XML
  // declaration decides, exactly as for a server that sends none.
  http::fields header;
  header.set(http::field::content_type, local.media_type);
  TStrMimeFilter filter("file://" + file.string(), settings);
  filter.KeepDeckText = true;
  if (!filter.ReportData(header, local.body)) return local;
  local.deck_text = std::move(filter.DeckText);
  local.deck_charset = std::move(filter.PageCharset);
  for (const auto& field : header) {
    if (field.name() == http::field::content_type) {
      local.media_type = std::string(field.value());
    } else if (field.name() != http::field::content_length) {
      local.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
  }
  return local;
}

WmlExchange local_deck_exchange(const std::filesystem::path& file, LocalFile local, std::chrono::microseconds took) {
  const std::string media_type = local_media_type(file);
  WmlExchange exchange;
  exchange.method = "GET";
  exchange.url = "file://" + file.string();
  exchange.status = 200;
  exchange.reason = "OK";
  exchange.response_headers = {{"Content-Type", media_type}};
  exchange.deck = std::move(local.deck_text);
  exchange.charset = std::move(local.deck_charset);
  exchange.wbxml = is_wmlc_media_type(media_type);
  exchange.sent_at = std::chrono::system_clock::now() - took;
  exchange.conversion = took;
  return exchange;
}

}  // namespace lanyou::filter
