// The bookmarks list and the history list, over the places database. Start with BookmarksWindow;
// both read the database at once and write through the store's writer, waiting for a change to
// land before they show the list again.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "dialogs/list_window.h"
#include "profile/places_writer.h"

namespace lanyou::dialogs {

using OpenUrl = std::function<void(const std::string& url)>;

// Every folder and bookmark, in tree order: "打开", "编辑…" (name, address and folder: moving is
// choosing another folder), "删除", "新建文件夹…", "导入…", "导出…". Rows of folders have the key
// "folder:ID", bookmarks "bookmark:ID".
class BookmarksWindow : public ListWindow {
 public:
  BookmarksWindow(profile::PlacesStore& places, OpenUrl open);

  void refresh();
  // What "导入…" and "导出…" do once a file is chosen. They return a message for the user.
  std::string import_from(const std::filesystem::path& file);
  std::string export_to(const std::filesystem::path& file);

 private:
  void edit(const std::string& key);
  void remove(const std::string& key);
  void new_folder(const std::string& key);
  void choose_file_and(bool save);
  void change(profile::PlacesStore::Change change);

  profile::PlacesStore& places_;
  OpenUrl open_;
};

// The history, the latest visit first, with a search box: "打开", "删除" (this entry),
// "删除此网站" (every visit to the entry's host and those below it), "清除全部历史". Row keys are
// the addresses.
class HistoryWindow : public ListWindow {
 public:
  HistoryWindow(profile::PlacesStore& places, OpenUrl open);

  void refresh();

 private:
  void change(profile::PlacesStore::Change change);

  profile::PlacesStore& places_;
  OpenUrl open_;
};

}  // namespace lanyou::dialogs
