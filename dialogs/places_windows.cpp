// The bookmarks and history lists: rows built from the places database, buttons that queue a
// change and show the list again once it has landed.
#include "dialogs/places_windows.h"

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "dialogs/bookmark_editor.h"
#include "profile/netscape_bookmarks.h"
#include "text/host_port.h"

namespace lanyou::dialogs {

namespace {

// Turns the places database into list rows, and button presses back into database changes. The row
// key links the two: bookmark and folder rows carry a prefix and an id, history rows the address
// itself. An action that alters data asks the user where necessary and passes a closure to change,
// which writes, flushes and refreshes in that order. Closures capture ids and strings by value,
// since the store's writer runs them; the import counter is the exception.
constexpr const char* kFolderKey = "folder:";
constexpr const char* kBookmarkKey = "bookmark:";

// The id a row key names when it is of `kind`; 0 otherwise.
std::int64_t id_of(const std::string& key, std::string_view kind) {
  // "folder:12" gives 12 for the kind "folder:" and 0 for "bookmark:"; an empty key gives 0 too,
  // so callers can use the result as a condition. stoll throws when no digits follow the prefix,
  // so keys must have the form add_rows builds.
  if (!key.starts_with(kind)) return 0;
  return std::stoll(key.substr(kind.size()));
}

// Walks depth first, subfolders before the folder's own bookmarks. The last column tells where a
// row lies: "新闻" inside "WAP" shows "WAP", while the contents of "新闻" show "WAP / 新闻". Rows at the
// top show an empty path.
void add_rows(const profile::Places& places, std::int64_t folder, const std::string& path, std::vector<ListRow>& rows) {
  for (const profile::BookmarkFolder& child : places.folders_in(folder)) {
    const std::string child_path = path.empty() ? child.title : path + " / " + child.title;
    rows.push_back({kFolderKey + std::to_string(child.id), {"📁 " + child.title, "", path}});
    add_rows(places, child.id, child_path, rows);
  }
  for (const profile::Bookmark& bookmark : places.bookmarks_in(folder)) {
    rows.push_back({kBookmarkKey + std::to_string(bookmark.id), {bookmark.title, bookmark.url, path}});
  }
}

// Searches the bookmarks of `folder` first, then each subfolder in turn, and stops at the first
// match. Starting at 0 covers the whole tree.
std::optional<profile::Bookmark> find_bookmark(const profile::Places& places, std::int64_t folder, std::int64_t id) {
  for (const profile::Bookmark& bookmark : places.bookmarks_in(folder)) {
    if (bookmark.id == id) return bookmark;
  }
  for (const profile::BookmarkFolder& child : places.folders_in(folder)) {
    if (auto found = find_bookmark(places, child.id, id)) return found;
  }
  return std::nullopt;
}

// The division drops fractions of a second: 90000000 becomes 90, shown as 1970-01-01 00:01 in UTC.
// A four-digit year makes 16 characters, which fit the buffer.
std::string local_time(std::int64_t microseconds) {
  const std::time_t time = microseconds / 1000000;
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

BookmarksWindow::BookmarksWindow(profile::PlacesStore& places, OpenUrl open)
    : ListWindow("书签", {"名称", "地址", "文件夹"}, false), places_(places), open_(std::move(open)) {
  set_name("BookmarksWindow");
  set_actions({
      {"打开",
       [this](const std::string& key) {
         // For a folder row id_of yields 0, so nothing opens as long as no bookmark has that id.
         if (auto bookmark = find_bookmark(places_.read(), 0, id_of(key, kBookmarkKey))) open_(bookmark->url);
       }},
      {"编辑…", [this](const std::string& key) { edit(key); }},
      {"删除", [this](const std::string& key) { remove(key); }},
      {"新建文件夹…", [this](const std::string& key) { new_folder(key); }, false},
      {"导入…", [this](const std::string&) { choose_file_and(false); }, false},
      {"导出…", [this](const std::string&) { choose_file_and(true); }, false},
  });
  refresh();
}

void BookmarksWindow::refresh() {
  std::vector<ListRow> rows;
  add_rows(places_.read(), 0, "", rows);
  set_rows(rows);
}

void BookmarksWindow::change(profile::PlacesStore::Change change) {
  places_.write(std::move(change));
  // Without the flush, refresh could read the database before the queued change landed and show
  // the old rows.
  places_.flush();
  refresh();
}

void BookmarksWindow::edit(const std::string& key) {
  if (const std::int64_t folder = id_of(key, kFolderKey)) {
    if (auto name = ask_name(*this, "重命名文件夹", "")) {
      change([folder, name = *name](profile::Places& places) { places.rename_folder(folder, name); });
    }
    return;
  }
  const auto bookmark = find_bookmark(places_.read(), 0, id_of(key, kBookmarkKey));
  if (!bookmark) return;
  if (auto edited = edit_bookmark(*this, "编辑书签", *bookmark, places_.read())) {
    change([edited = *edited](profile::Places& places) { places.update_bookmark(edited); });
  }
}

void BookmarksWindow::remove(const std::string& key) {
  const std::int64_t folder = id_of(key, kFolderKey), bookmark = id_of(key, kBookmarkKey);
  // At most one of the two ids is non-zero, because a key has a single prefix.
  change([folder, bookmark](profile::Places& places) {
    if (folder) places.remove_folder(folder);
    if (bookmark) places.remove_bookmark(bookmark);
  });
}

void BookmarksWindow::new_folder(const std::string& key) {
  // The new folder goes into the chosen folder, or beside the chosen bookmark.
  std::int64_t parent = id_of(key, kFolderKey);
  // For a folder key the lookup finds nothing and parent keeps the folder's id; with no row chosen
  // it stays 0, the top.
  if (auto bookmark = find_bookmark(places_.read(), 0, id_of(key, kBookmarkKey))) parent = bookmark->folder;
  if (auto name = ask_name(*this, "新建文件夹", "新建文件夹")) {
    change([parent, name = *name](profile::Places& places) { places.add_folder(name, parent); });
  }
}

std::string BookmarksWindow::import_from(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "无法读取 " + file.string();
  std::stringstream html;
  html << in.rdbuf();
  int added = 0;
  // The reference to added stays valid because change flushes before it returns, so the count is
  // set while the variable still exists.
  change([&added, text = html.str()](profile::Places& places) {
    added = profile::import_netscape_bookmarks(text, places);
  });
  return "已导入 " + std::to_string(added) + " 个书签。";
}

std::string BookmarksWindow::export_to(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << profile::export_netscape_bookmarks(places_.read());
  // Closing pushes out buffered data, so the check below catches a failed last write as well as a
  // file that never opened.
  out.close();
  if (!out) return "无法写入 " + file.string();
  return "书签已导出到 " + file.string();
}

void BookmarksWindow::choose_file_and(bool save) {
  Gtk::FileChooserDialog chooser(*this, save ? "导出书签" : "导入书签",
                                 save ? Gtk::FILE_CHOOSER_ACTION_SAVE : Gtk::FILE_CHOOSER_ACTION_OPEN);
  chooser.add_button("取消", Gtk::RESPONSE_CANCEL);
  chooser.add_button(save ? "导出" : "导入", Gtk::RESPONSE_ACCEPT);
  chooser.set_do_overwrite_confirmation(true);
  if (save) chooser.set_current_name("bookmarks.html");
  auto filter = Gtk::FileFilter::create();
  filter->set_name("书签文件 (HTML)");
  filter->add_pattern("*.html");
  filter->add_pattern("*.htm");
  chooser.add_filter(filter);
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return;
  const std::string message = save ? export_to(chooser.get_filename()) : import_from(chooser.get_filename());
  chooser.hide();
  Gtk::MessageDialog told(*this, message);
  told.run();
}

HistoryWindow::HistoryWindow(profile::PlacesStore& places, OpenUrl open)
    : ListWindow("历史记录", {"标题", "地址", "访问次数", "最近访问"}, true), places_(places), open_(std::move(open)) {
  set_name("HistoryWindow");
  set_actions({
      {"打开", [this](const std::string& url) { open_(url); }},
      {"删除",
       [this](const std::string& url) {
         change([url](profile::Places& places) { places.remove_history_entry(url); });
       }},
      {"删除此网站",
       [this](const std::string& url) {
         const std::string host(text::url_host(url));
         // An address without a host queues no removal.
         if (!host.empty()) change([host](profile::Places& places) { places.remove_site(host); });
       }},
      {"清除全部历史", [this](const std::string&) { change([](profile::Places& places) { places.clear_history(); }); },
       false},
  });
  // The handler ignores its argument because refresh reads the search box itself; the list thus
  // stays filtered after a deletion too.
  set_on_search([this](const std::string&) { refresh(); });
  refresh();
}

void HistoryWindow::refresh() {
  std::vector<ListRow> rows;
  for (const profile::HistoryEntry& entry : places_.read().search_history(search_text())) {
    rows.push_back(
        {entry.url, {entry.title, entry.url, std::to_string(entry.visit_count), local_time(entry.last_visit)}});
  }
  set_rows(rows);
}

void HistoryWindow::change(profile::PlacesStore::Change change) {
  places_.write(std::move(change));
  places_.flush();
  refresh();
}

}  // namespace lanyou::dialogs
