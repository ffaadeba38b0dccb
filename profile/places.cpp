// The places database: its schema and migrations, how a damaged or busy file is handled, and
// the queries behind bookmarks, history, completion and the session. Start at prepare_places.
#include "profile/places.h"

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <random>
#include <system_error>

#include "text/ascii_text.h"
#include "text/host_port.h"

namespace lanyou::profile {

namespace {

// Each entry takes the schema from its index to the next version; never change one that has
// shipped, add another.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE folders(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES folders(id) ON DELETE CASCADE,
  title TEXT NOT NULL);
CREATE TABLE bookmarks(
  id INTEGER PRIMARY KEY,
  folder INTEGER REFERENCES folders(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  url TEXT NOT NULL,
  bare TEXT NOT NULL,
  added INTEGER NOT NULL);
CREATE INDEX bookmarks_url ON bookmarks(url);
CREATE TABLE history(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL UNIQUE,
  bare TEXT NOT NULL,
  host TEXT NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  visit_count INTEGER NOT NULL,
  last_visit INTEGER NOT NULL);
CREATE INDEX history_host ON history(host);
CREATE INDEX history_last_visit ON history(last_visit);
CREATE TABLE session_tabs(
  position INTEGER PRIMARY KEY,
  url TEXT NOT NULL);
CREATE TABLE session_state(
  key TEXT PRIMARY KEY,
  value INTEGER NOT NULL);
)sql",
    R"sql(
CREATE TABLE site_charsets(
  host TEXT PRIMARY KEY,
  charset TEXT NOT NULL);
)sql",
};

// Also the index one past the last migration: with two entries the newest version is 2. Appending
// an entry raises it without another edit.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// The database was written by a newer version of the browser.
struct NewerSchema {
  // The user_version found in the file, kept so that prepare_places can name it in its notice.
  int version;
};

// Run on a connection before bring_up_to_date: SQLite ignores a change of foreign_keys inside a
// transaction and refuses to switch to WAL there.
void configure(Connection& connection) {
  // WAL lets one connection write while others read; a crash loses at most the last commit.
  connection.execute("PRAGMA journal_mode = WAL");
  // This setting and foreign_keys belong to the connection, not to the file, so open_and_update
  // and each Places have to make them again.
  connection.execute("PRAGMA synchronous = NORMAL");
  // SQLite leaves foreign keys off unless asked. The ON DELETE CASCADE clauses, and with them
  // remove_folder, depend on this line.
  connection.execute("PRAGMA foreign_keys = ON");
}

// SQLite keeps this number in the file's header and starts it at 0, so a new file counts as
// version 0 and gets each migration.
int user_version(Connection& connection) {
  Statement statement = connection.prepare("PRAGMA user_version");
  statement.step();
  return static_cast<int>(statement.integer(0));
}

// Runs the missing migrations and the new version number in one transaction, so a failure part way
// leaves the old schema with its old number. A file at version 1 runs only kMigrations[1], which
// adds site_charsets, and then says 2.
void bring_up_to_date(Connection& connection) {
  Transaction transaction(connection);
  // Read after BEGIN IMMEDIATE has taken the write lock. Read earlier, two connections could both
  // see the old version and both try to create the same tables.
  int version = user_version(connection);
  // Leaving by this throw, or by the return below, lets the transaction's destructor roll back;
  // nothing has been written by then.
  if (version > kSchemaVersion) throw NewerSchema{version};
  if (version == kSchemaVersion) return;
  for (; version < kSchemaVersion; ++version) connection.execute(kMigrations[version]);
  connection.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  transaction.commit();
}

// quick_check answers with the single row "ok" or with rows that describe problems. The failure is
// thrown as SQLITE_CORRUPT so that damaged() is true and prepare_places replaces the file. It
// comes before the migrations, which then never run on a file that fails it.
void check_integrity(Connection& connection) {
  Statement statement = connection.prepare("PRAGMA quick_check");
  if (!statement.step() || statement.text(0) != "ok") {
    throw DatabaseError(SQLITE_CORRUPT, "the integrity check failed");
  }
}

// Local time to the second, as fifteen characters without a colon or a space, fit for a file name;
// the buffer has room to spare.
std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Renames the file and its journal files aside; returns the new name of the file.
std::filesystem::path move_aside(const std::filesystem::path& file) {
  // The new name stays in the same folder, so the rename does not cross file systems and copies
  // nothing.
  std::filesystem::path aside = file;
  aside += ".damaged-" + timestamp();
  std::error_code error;
  std::filesystem::rename(file, aside, error);
  if (error) throw DatabaseError(SQLITE_CANTOPEN, "cannot move " + file.string() + " aside: " + error.message());
  for (const char* journal : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path from = file, to = aside;
    from += journal;
    to += journal;
    // The error is not looked at, since a journal that does not exist is the usual case. The ones
    // that do exist must go along: a "-wal" file left under the old name would sit beside the
    // fresh database, and the damaged one would lose the commits it holds.
    std::filesystem::rename(from, to, error);
  }
  return aside;
}

// The connection lives only inside this function. It is closed on return and also when a step
// throws, so prepare_places can rename the file afterwards with no handle of its own open on it.
void open_and_update(const std::filesystem::path& file) {
  Connection connection(file);
  configure(connection);
  check_integrity(connection);
  bring_up_to_date(connection);
}

// The address without its scheme and a leading "www.", as people type it.
std::string bare_address(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme < 16) url.remove_prefix(scheme + 3);
  if (text::starts_with_ignoring_ascii_case(url, "www.")) url.remove_prefix(4);
  return std::string(url);
}

// With no "#", find gives npos and substr keeps the whole address.
std::string without_fragment(std::string_view url) { return std::string(url.substr(0, url.find('#'))); }

// `text` with LIKE's wild cards escaped by "\".
std::string like_escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // The backslash is escaped too, since it is the escape character itself: "5%_a" becomes
    // "5\%\_a". A query using the result must say ESCAPE '\', as SQLite's LIKE has no escape
    // character by default.
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Folder 0 is the top, which the tables write as NULL.
void bind_folder(Statement& statement, int index, std::int64_t folder) {
  // A stored 0 would break the foreign key, as no folder has that id. Queries that compare with
  // this value use IS, because "= NULL" is true for no row.
  if (folder == 0) {
    statement.bind_null(index);
  } else {
    statement.bind(index, folder);
  }
}

// Wall-clock time, the same unit and origin as last_visit, so that complete can sort bookmarks and
// visits by one column.
std::int64_t now_microseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int places_schema_version() { return kSchemaVersion; }

// Creates only the folder; the database file appears when a Places opens it. The folder holds
// nothing else because PlacesStore removes the file's whole parent folder at the end.
PlacesLocation temporary_places() {
  std::string folder = (std::filesystem::temp_directory_path() / "lanyou-places-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in the string's own buffer, so the path below
  // is built from `folder` after this call.
  if (::mkdtemp(folder.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  return {(std::filesystem::path(folder) / kPlacesFileName).string(), "", true};
}

// Three outcomes: the file is usable, it is left alone and a temporary one is used, or it is
// damaged and replaced. Only a DatabaseError with damaged() true gets past the first try block to
// the replacement; a busy file or one that cannot be opened returns from the handler.
PlacesLocation prepare_places(const std::filesystem::path& file) {
  const auto in_memory = [](std::string notice) {
    PlacesLocation location = temporary_places();
    location.notice = std::move(notice);
    return location;
  };
  std::error_code error;
  // An error here is not examined: if the folder is really missing, opening the file fails next
  // and gives the notice.
  std::filesystem::create_directories(file.parent_path(), error);
  try {
    open_and_update(file);
    return {file.string(), ""};
  } catch (const NewerSchema& newer) {
    return in_memory("书签和历史数据库 " + file.string() + " 来自更新版本的浏览器（版本 " +
                     std::to_string(newer.version) + "），未作改动；本次运行的书签和历史不会保存。");
  } catch (const DatabaseError& failure) {
    if (!failure.damaged()) {
      return in_memory("无法使用书签和历史数据库 " + file.string() + "（" + failure.what() +
                       "）；本次运行的书签和历史不会保存。");
    }
  }
  try {
    const std::filesystem::path aside = move_aside(file);
    // The old name is free now, so this creates an empty file and runs the migrations from version
    // 0.
    open_and_update(file);
    return {file.string(), "书签和历史数据库已损坏，原文件保存为 " + aside.string() + "，已新建一个空数据库。"};
  } catch (const DatabaseError& failure) {
    return in_memory("书签和历史数据库已损坏，且无法新建（" + std::string(failure.what()) +
                     "）；本次运行的书签和历史不会保存。");
  }
}

// Brings the schema up to date even after prepare_places, because a temporary location has not
// been opened before and still has no tables. On a current file this costs one short transaction.
Places::Places(const PlacesLocation& location) : connection_(location.uri) {
  configure(connection_);
  bring_up_to_date(connection_);
}

std::int64_t Places::add_folder(std::string_view title, std::int64_t parent) {
  Statement statement = connection_.prepare("INSERT INTO folders(parent, title) VALUES(?1, ?2)");
  // A parent that names no folder fails the foreign key, and run() throws.
  bind_folder(statement, 1, parent);
  statement.bind(2, title).run();
  return connection_.last_insert_id();
}

void Places::rename_folder(std::int64_t id, std::string_view title) {
  connection_.prepare("UPDATE folders SET title = ?2 WHERE id = ?1").bind(1, id).bind(2, title).run();
}

// One DELETE is enough: the cascade removes the bookmarks inside and the subfolders, and each
// subfolder takes its own contents along.
void Places::remove_folder(std::int64_t id) {
  connection_.prepare("DELETE FROM folders WHERE id = ?1").bind(1, id).run();
}

std::vector<BookmarkFolder> Places::folders_in(std::int64_t parent) const {
  // IS matches NULL with NULL, so parent 0 finds the folders at the top; for other ids it works as
  // "=".
  Statement statement = connection_.prepare("SELECT id, title FROM folders WHERE parent IS ?1 ORDER BY id");
  bind_folder(statement, 1, parent);
  std::vector<BookmarkFolder> folders;
  while (statement.step()) folders.push_back({statement.integer(0), parent, statement.text(1)});
  return folders;
}

// The same address may be added more than once, each time with its own id. The `bare` column is
// derived here so that complete can match what is typed against the start of a plain column.
std::int64_t Places::add_bookmark(std::string_view title, std::string_view url, std::int64_t folder) {
  Statement statement =
      connection_.prepare("INSERT INTO bookmarks(folder, title, url, bare, added) VALUES(?1, ?2, ?3, ?4, ?5)");
  bind_folder(statement, 1, folder);
  statement.bind(2, title).bind(3, url).bind(4, bare_address(url)).bind(5, now_microseconds()).run();
  return connection_.last_insert_id();
}

// `bare` is written together with `url`; changed apart, complete would go on matching the old
// address. The time of adding stays, and an unknown id changes no row.
void Places::update_bookmark(const Bookmark& bookmark) {
  Statement statement =
      connection_.prepare("UPDATE bookmarks SET folder = ?2, title = ?3, url = ?4, bare = ?5 WHERE id = ?1");
  statement.bind(1, bookmark.id);
  bind_folder(statement, 2, bookmark.folder);
  statement.bind(3, bookmark.title).bind(4, bookmark.url).bind(5, bare_address(bookmark.url)).run();
}

void Places::remove_bookmark(std::int64_t id) {
  connection_.prepare("DELETE FROM bookmarks WHERE id = ?1").bind(1, id).run();
}

std::vector<Bookmark> Places::bookmarks_in(std::int64_t folder) const {
  Statement statement = connection_.prepare("SELECT id, title, url FROM bookmarks WHERE folder IS ?1 ORDER BY id");
  bind_folder(statement, 1, folder);
  std::vector<Bookmark> bookmarks;
  while (statement.step()) bookmarks.push_back({statement.integer(0), folder, statement.text(1), statement.text(2)});
  return bookmarks;
}

// Compares the whole address as stored, fragment and letter case included; the bookmarks_url index
// serves the lookup.
bool Places::is_bookmarked(std::string_view url) const {
  return connection_.prepare("SELECT 1 FROM bookmarks WHERE url = ?1 LIMIT 1").bind(1, url).step();
}

// The UNIQUE url column turns a repeated visit into an update: "a#1" and then "a#2" leave one row
// "a" with visit_count 2. In the update, a bare column name means the stored row and `excluded`
// the new values, so an empty new title keeps the old one. The host is lowered because remove_site
// looks for it in lower case.
void Places::record_visit(std::string_view url, std::string_view title, std::int64_t when) {
  const std::string deck = without_fragment(url);
  connection_
      .prepare(
          "INSERT INTO history(url, bare, host, title, visit_count, last_visit) VALUES(?1, ?2, ?3, ?4, 1, ?5) "
          "ON CONFLICT(url) DO UPDATE SET visit_count = visit_count + 1, last_visit = excluded.last_visit, "
          "title = CASE WHEN excluded.title <> '' THEN excluded.title ELSE title END")
      .bind(1, deck)
      .bind(2, bare_address(deck))
      .bind(3, text::ascii_lowered(text::url_host(deck)))
      .bind(4, title)
      .bind(5, when)
      .run();
}

// Only updates, so a title for an address with no recorded visit is dropped. The fragment is cut
// as in record_visit, or the row would not be found.
void Places::set_title(std::string_view url, std::string_view title) {
  if (title.empty()) return;
  connection_.prepare("UPDATE history SET title = ?2 WHERE url = ?1")
      .bind(1, without_fragment(url))
      .bind(2, title)
      .run();
}

// An empty text is tested apart through ?1; otherwise the one escaped pattern serves both columns.
// SQLite's LIKE ignores the case of ASCII letters only. The id settles the order of visits with
// equal times.
std::vector<HistoryEntry> Places::search_history(std::string_view text, int limit) const {
  Statement statement = connection_.prepare(
      "SELECT url, title, visit_count, last_visit FROM history "
      "WHERE ?1 = '' OR url LIKE ?2 ESCAPE '\\' OR title LIKE ?2 ESCAPE '\\' "
      "ORDER BY last_visit DESC, id DESC LIMIT ?3");
  statement.bind(1, text).bind(2, "%" + like_escaped(text) + "%").bind(3, limit);
  std::vector<HistoryEntry> entries;
  while (statement.step()) {
    entries.push_back({statement.text(0), statement.text(1), statement.integer(2), statement.integer(3)});
  }
  return entries;
}

// Expects the address as search_history returns it: the comparison is exact, and stored addresses
// carry no fragment.
void Places::remove_history_entry(std::string_view url) {
  connection_.prepare("DELETE FROM history WHERE url = ?1").bind(1, url).run();
}

// The dot in the second pattern keeps the match on a label boundary: "b.test" also removes
// "a.b.test" but leaves "ab.test".
void Places::remove_site(std::string_view host) {
  const std::string lowered = text::ascii_lowered(host);
  connection_.prepare("DELETE FROM history WHERE host = ?1 OR host LIKE ?2 ESCAPE '\\'")
      .bind(1, lowered)
      .bind(2, "%." + like_escaped(lowered))
      .run();
}

void Places::clear_history() { connection_.execute("DELETE FROM history"); }

// The inner query joins history and bookmarks, and CASE ranks each row: 0 when the bare address
// begins with the text, 1 when address or title holds it, NULL for no match. GROUP BY then merges
// an address found in both into one suggestion with its best rank. MAX(title) prefers any title to
// an empty one, and a bookmark alone counts as 0 visits.
std::vector<Completion> Places::complete(std::string_view typed, int limit) const {
  typed = text::trim_spaces_and_tabs(typed);
  if (typed.empty()) return {};
  Statement statement = connection_.prepare(R"sql(
SELECT url, MAX(title), MAX(bookmarked), MIN(rank) AS best, MAX(visits) AS visits, MAX(last) AS last FROM (
  SELECT url, title, bookmarked, visits, last,
         CASE WHEN bare LIKE ?1 ESCAPE '\' THEN 0
              WHEN bare LIKE ?2 ESCAPE '\' OR title LIKE ?2 ESCAPE '\' THEN 1 END AS rank
  FROM (SELECT url, title, 0 AS bookmarked, visit_count AS visits, last_visit AS last, bare FROM history
        UNION ALL
        SELECT url, title, 1, 0, added, bare FROM bookmarks))
WHERE rank IS NOT NULL
GROUP BY url
ORDER BY best, MAX(bookmarked) DESC, visits DESC, last DESC
LIMIT ?3)sql");
  statement.bind(1, like_escaped(bare_address(typed)) + "%").bind(2, "%" + like_escaped(typed) + "%").bind(3, limit);
  std::vector<Completion> completions;
  while (statement.step()) completions.push_back({statement.text(0), statement.text(1), statement.integer(2) != 0});
  return completions;
}

void Places::choose_site_charset(std::string_view host, std::string_view charset) {
  const std::string lowered = text::ascii_lowered(host);
  // No row means no choice, so an empty charset deletes the row and site_charsets does not list
  // the host.
  if (charset.empty()) {
    connection_.prepare("DELETE FROM site_charsets WHERE host = ?1").bind(1, lowered).run();
    return;
  }
  connection_.prepare("INSERT OR REPLACE INTO site_charsets(host, charset) VALUES(?1, ?2)")
      .bind(1, lowered)
      .bind(2, charset)
      .run();
}

std::vector<std::pair<std::string, std::string>> Places::site_charsets() const {
  Statement statement = connection_.prepare("SELECT host, charset FROM site_charsets ORDER BY host");
  std::vector<std::pair<std::string, std::string>> chosen;
  while (statement.step()) chosen.emplace_back(statement.text(0), statement.text(1));
  return chosen;
}

// The delete and the inserts commit together, so a failure between them keeps the previous session
// whole. No tabs at all is a valid state and leaves the table empty.
void Places::save_session(const SessionTabs& tabs) {
  Transaction transaction(connection_);
  connection_.execute("DELETE FROM session_tabs");
  Statement insert = connection_.prepare("INSERT INTO session_tabs(position, url) VALUES(?1, ?2)");
  for (std::size_t i = 0; i < tabs.urls.size(); ++i) {
    insert.bind(1, static_cast<std::int64_t>(i)).bind(2, tabs.urls[i]).run();
    // A statement that has been stepped must be reset before new values can be bound; without this
    // the second tab would throw.
    insert.reset();
  }
  connection_.prepare("INSERT OR REPLACE INTO session_state(key, value) VALUES('active', ?1)")
      .bind(1, tabs.active)
      .run();
  transaction.commit();
}

SessionTabs Places::load_session() const {
  SessionTabs tabs;
  Statement urls = connection_.prepare("SELECT url FROM session_tabs ORDER BY position");
  while (urls.step()) tabs.urls.push_back(urls.text(0));
  Statement active = connection_.prepare("SELECT value FROM session_state WHERE key = 'active'");
  if (active.step()) tabs.active = static_cast<int>(active.integer(0));
  // Also covers an empty session and an index past the end: with 3 tabs, a stored 3 becomes 0. A
  // missing row leaves the default 0.
  if (tabs.active < 0 || tabs.active >= static_cast<int>(tabs.urls.size())) tabs.active = 0;
  return tabs;
}

}  // namespace lanyou::profile
