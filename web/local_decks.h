// Decks on disk: "file:" addresses of WML decks and WMLScript units become addresses of the
// local-deck scheme, which the program answers itself, converting decks as the filtering proxy
// converts them over HTTP. Start with local_deck_address.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::web {

// The scheme of decks read from disk: "lanyou-deck:///home/user/deck.wml" is the file
// /home/user/deck.wml. Relative links and units of such a deck resolve against its folder.
inline constexpr const char* kLocalDeckScheme = "lanyou-deck";
// The origin of every page of the scheme, as the engine writes it.
inline constexpr const char* kLocalDeckOrigin = "lanyou-deck://";

// The local-deck address of a "file:" address of a deck or unit (".wml", ".wmlc", ".wmls",
// ".wmlsc" in any letter case), its query and fragment kept; nothing for any other address.
std::optional<std::string> local_deck_address(std::string_view uri);

// The file a local-deck address names (its path unescaped), or nothing when it is none.
std::optional<std::filesystem::path> local_deck_file(std::string_view uri);

// What the local-deck scheme answers for one file: its media type, the header fields that go
// with it (the converted page's content security policy), and its bytes.
struct LocalReply {
  std::string media_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Reads and, for a deck, converts one file; nothing when there is no such file. It runs on a
// worker thread (converting a WBXML deck waits for the decoder's process), never on the
// window's, so it must hold nothing of the window's.
using LocalFileReader = std::function<std::optional<LocalReply>(const std::filesystem::path& file)>;

// Registers the local-deck scheme on `context`, answered by `reader`. The scheme counts as
// local, as "file:" does: only pages of local schemes may load or link to its addresses, so no
// web page ever reaches a file through it. It is neither CORS-enabled nor secure; its answers
// allow the scheme's own origin alone, and requests from any other are refused.
void register_local_deck_scheme(WebKitWebContext* context, LocalFileReader reader);

}  // namespace lanyou::web
