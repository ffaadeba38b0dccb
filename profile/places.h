// What the browser keeps for the user across runs: bookmarks in folders, the history of visits,
// and the open tabs of the last session, in one SQLite database. Start at prepare_places, which
// decides where the database is, then Places, one connection to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/sqlite_handle.h"

namespace lanyou::profile {

// The database file's name inside the user's data folder.
inline constexpr const char* kPlacesFileName = "places.sqlite";

// Where the database is for this run, and what the user must be told about it (empty when all
// is well): the user's file, or a temporary one for this run alone when that cannot be used.
struct PlacesLocation {
  std::string uri;
  std::string notice;
  // The file is this run's alone: whoever is done with it last removes its folder.
  bool temporary = false;
};

// Opens `file` once to check it and bring its schema up to date. A damaged file is moved aside
// (renamed with ".damaged-<time>", its journal files with it) and a fresh database takes its
// place; a file that another process keeps locked, or that a newer version of the browser wrote,
// is left alone and this run keeps its places in a temporary file. Either way `notice` says so.
PlacesLocation prepare_places(const std::filesystem::path& file);

// A fresh database in a temporary folder of its own, for this run alone.
PlacesLocation temporary_places();

// The newest schema version this code knows.
int places_schema_version();

struct BookmarkFolder {
  std::int64_t id = 0;
  std::int64_t parent = 0;  // 0: at the top
  std::string title;
};

struct Bookmark {
  std::int64_t id = 0;
  std::int64_t folder = 0;  // 0: at the top
  std::string title;
  std::string url;
};

struct HistoryEntry {
  std::string url;
  std::string title;
  std::int64_t visit_count = 0;
  std::int64_t last_visit = 0;  // microseconds since 1970
};

// One suggestion for what is being typed into the address box.
struct Completion {
  std::string url;
  std::string title;
  bool bookmarked = false;
};

// The open tabs in their order, and which one was in front.
struct SessionTabs {
  std::vector<std::string> urls;
  int active = 0;
  bool operator==(const SessionTabs&) const = default;
};

// One connection to the places database; use it from one thread at a time. Several connections
// (one per thread) may share the database.
class Places {
 public:
  explicit Places(const PlacesLocation& location);

  // Bookmarks. Titles and addresses are kept as given; moving is an update of the folder.
  std::int64_t add_folder(std::string_view title, std::int64_t parent = 0);
  void rename_folder(std::int64_t id, std::string_view title);
  // Removes the folder with everything in it.
  void remove_folder(std::int64_t id);
  std::vector<BookmarkFolder> folders_in(std::int64_t parent) const;
  std::int64_t add_bookmark(std::string_view title, std::string_view url, std::int64_t folder = 0);
  void update_bookmark(const Bookmark& bookmark);
  void remove_bookmark(std::int64_t id);
  std::vector<Bookmark> bookmarks_in(std::int64_t folder) const;
  bool is_bookmarked(std::string_view url) const;

  // History. A visit to "deck#card" counts as a visit to the deck; `when` is in microseconds since
  // 1970, so that visits in one second keep their order. An empty title keeps the one known;
  // set_title gives the title that arrives after the visit began.
  void record_visit(std::string_view url, std::string_view title, std::int64_t when);
  void set_title(std::string_view url, std::string_view title);
  // Entries whose address or title holds `text` (all when empty), the latest first.
  std::vector<HistoryEntry> search_history(std::string_view text, int limit = 500) const;
  void remove_history_entry(std::string_view url);
  // Removes every visit to the host and to the hosts below it.
  void remove_site(std::string_view host);
  void clear_history();

  // What the address box suggests for `typed`, best first: addresses that begin with what was
  // typed (the scheme and a "www." need not be typed), then ones whose address or title holds it;
  // within each, bookmarks first, then the most visited and the most recent.
  std::vector<Completion> complete(std::string_view typed, int limit = 8) const;

  // The charset the user chose for a site's pages that name none (empty: none, guess again),
  // by host in lower case.
  void choose_site_charset(std::string_view host, std::string_view charset);
  std::vector<std::pair<std::string, std::string>> site_charsets() const;

  // The tabs of the running session, replaced as a whole in one transaction.
  void save_session(const SessionTabs& tabs);
  SessionTabs load_session() const;

 private:
  mutable Connection connection_;
};

}  // namespace lanyou::profile
