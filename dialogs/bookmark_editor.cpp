// The bookmark editor and the name prompt: a grid of labelled fields over two buttons, run
// modally; the answer is read back once the window is hidden.
#include "dialogs/bookmark_editor.h"

#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>

#include "dialogs/fields_window.h"

namespace lanyou::dialogs {

namespace {

// Asks the user for a bookmark's details or for a single name, and returns an empty optional when
// nothing usable was given. Both prompts build a FieldsWindow on the stack, read the widgets after
// run returns, and leave storing the result to the caller. The folder list comes from a recursive
// walk of the places tree from id 0, the top.
constexpr const char* kTopFolderName = "书签";

// Lists a folder before its own subfolders: "WAP" holding "新闻" gives "书签 / WAP", then "书签 / WAP /
// 新闻".
void add_folder_choices(const profile::Places& places, std::int64_t parent, const std::string& path,
                        std::vector<FolderChoice>& choices) {
  for (const profile::BookmarkFolder& folder : places.folders_in(parent)) {
    const std::string folder_path = path + " / " + folder.title;
    choices.push_back({folder.id, folder_path});
    add_folder_choices(places, folder.id, folder_path, choices);
  }
}

}  // namespace

std::vector<FolderChoice> folder_choices(const profile::Places& places) {
  std::vector<FolderChoice> choices{{0, kTopFolderName}};
  add_folder_choices(places, 0, kTopFolderName, choices);
  return choices;
}

std::optional<profile::Bookmark> edit_bookmark(Gtk::Window& parent, const std::string& title,
                                               const profile::Bookmark& bookmark, const profile::Places& places) {
  FieldsWindow window(title);
  window.set_name("BookmarkEditor");
  Gtk::Entry name, address;
  name.set_name("BookmarkName");
  address.set_name("BookmarkAddress");
  name.set_text(bookmark.title);
  address.set_text(bookmark.url);
  Gtk::ComboBoxText folder;
  folder.set_name("BookmarkFolder");
  const std::vector<FolderChoice> choices = folder_choices(places);
  // Rows of the combo box are identified by text, so folder ids travel as decimal strings; two
  // folders with equal paths stay distinct.
  for (const FolderChoice& choice : choices) folder.append(std::to_string(choice.id), choice.path);
  folder.set_active_id(std::to_string(bookmark.folder));
  window.add_field("名称：", name);
  window.add_field("地址：", address);
  window.add_field("文件夹：", folder);
  // An empty address counts as cancelling.
  if (!window.run(parent) || address.get_text().empty()) return std::nullopt;
  // Starting from a copy keeps what the dialog does not show, such as the id.
  profile::Bookmark edited = bookmark;
  // An empty name falls back to the address.
  edited.title = name.get_text().empty() ? std::string(address.get_text()) : std::string(name.get_text());
  edited.url = address.get_text();
  // With no row active the bookmark goes to the top folder, 0.
  edited.folder = folder.get_active_id().empty() ? 0 : std::stoll(folder.get_active_id());
  return edited;
}

std::optional<std::string> ask_name(Gtk::Window& parent, const std::string& title, const std::string& initial) {
  FieldsWindow window(title);
  window.set_name("NamePrompt");
  Gtk::Entry name;
  name.set_text(initial);
  window.add_field("名称：", name);
  if (!window.run(parent) || name.get_text().empty()) return std::nullopt;
  return std::string(name.get_text());
}

}  // namespace lanyou::dialogs
