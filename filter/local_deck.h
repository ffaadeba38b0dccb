// Decks and units read from disk, answered as the filtering proxy answers them over HTTP: a deck
// is converted by the same TStrMimeFilter cycle, under the same content security policy. Start
// with read_local_file.
#pragma once

#include "filter/MimeFilter.h"
#include "filter/wml_exchanges.h"

#include <chrono>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::filter {

// One file as a response: its media type, the other header fields that go with it, its bytes.
struct LocalFile {
  std::string media_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // For a converted deck, what the deck inspector shows: the text the converter read (a WBXML
  // deck's decoded text) and the charset it read it in.
  SharedText deck_text{};
  std::string deck_charset{};
};

// The media type a file's name gives it: the WAP types (".wml" decks, ".wmlc" WBXML decks,
// ".wmls" and ".wmlsc" units, ".wbmp" images) and the common types of the web pages beside
// them; empty for any other name.
std::string local_media_type(const std::filesystem::path& file);

// The policy of every local file but a deck: no script runs in it.
inline constexpr const char* kLocalFilePolicy = "script-src 'none'; object-src 'none'";

// The file at `file`: a WML or WBXML deck converted into the page with its deck and runtime
// (charset from the deck itself, as for a response that names none), anything else of a known
// type as it is, under kLocalFilePolicy. Nothing when it is no regular file, has a type of no
// page (so a deck cannot load a key file or a settings file), or cannot be read. A WBXML deck
// waits for the decoder's process, so this runs on a worker thread.
std::optional<LocalFile> read_local_file(const std::filesystem::path& file, const FilterSettings& settings);

// The deck inspector's record of a deck read from disk, under its "file:" address: a GET
// answered 200 with the file's own media type, `took` the time the reading and conversion took.
WmlExchange local_deck_exchange(const std::filesystem::path& file, LocalFile local, std::chrono::microseconds took);

}  // namespace lanyou::filter
