// Bookmarks in the Netscape bookmark file, the HTML file that every browser imports and exports.
// Start at export_netscape_bookmarks and import_netscape_bookmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "profile/places.h"

namespace lanyou::profile {

// Every folder and bookmark as a bookmark file, in UTF-8.
std::string export_netscape_bookmarks(const Places& places);

// Adds the folders and bookmarks of a bookmark file below `into` (0: the top), and returns how
// many bookmarks it added. Addresses that would run code when opened (javascript:, data:) are
// left out, so a file from elsewhere cannot plant a script among the bookmarks.
int import_netscape_bookmarks(std::string_view html, Places& places, std::int64_t into = 0);

}  // namespace lanyou::profile
