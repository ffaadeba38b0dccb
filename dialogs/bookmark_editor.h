// The small modal windows of bookmarks: editing one bookmark (its name, address and folder), and
// asking for a folder's name. Start with edit_bookmark.
#pragma once

#include <gtkmm/window.h>

#include <optional>
#include <string>

#include "profile/places.h"

namespace lanyou::dialogs {

// Shows the bookmark for editing over `parent`, with the folders of `places` to put it in;
// returns it as edited after "确定", nothing after "取消" or the close box. `title` is the
// window's caption ("添加书签", "编辑书签").
std::optional<profile::Bookmark> edit_bookmark(Gtk::Window& parent, const std::string& title,
                                               const profile::Bookmark& bookmark, const profile::Places& places);

// Asks for one line of text (a folder's name); nothing when cancelled or left empty.
std::optional<std::string> ask_name(Gtk::Window& parent, const std::string& title, const std::string& initial);

// The folders of `places` in tree order, each with its path ("WAP / 新闻"); the top comes first
// as "书签".
struct FolderChoice {
  std::int64_t id = 0;
  std::string path;
};
std::vector<FolderChoice> folder_choices(const profile::Places& places);

}  // namespace lanyou::dialogs
