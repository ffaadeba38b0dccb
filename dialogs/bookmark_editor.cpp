// The bookmark editor and the name prompt: a grid of labelled fields over two buttons, run
// modally; the answer is read back once the window is hidden.
#include "dialogs/bookmark_editor.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include "dialogs/dialog_support.h"

namespace lanyou::dialogs {

namespace {

constexpr const char* kTopFolderName = "书签";

void add_folder_choices(const profile::Places& places, std::int64_t parent, const std::string& path,
                        std::vector<FolderChoice>& choices) {
  for (const profile::BookmarkFolder& folder : places.folders_in(parent)) {
    const std::string folder_path = path + " / " + folder.title;
    choices.push_back({folder.id, folder_path});
    add_folder_choices(places, folder.id, folder_path, choices);
  }
}

// A modal window of labelled fields with "确定" and "取消"; Enter in a field means "确定".
class FieldsWindow : public Gtk::Window {
 public:
  explicit FieldsWindow(const std::string& title) {
    set_title(title);
    set_resizable(false);
    set_border_width(10);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    close_on_escape(*this);
    grid_.set_row_spacing(6);
    grid_.set_column_spacing(8);
    ok_.set_label("确定");
    cancel_.set_label("取消");
    ok_.signal_clicked().connect([this] {
      accepted_ = true;
      hide();
    });
    cancel_.signal_clicked().connect([this] { hide(); });
    buttons_.set_layout(Gtk::BUTTONBOX_END);
    buttons_.set_spacing(6);
    buttons_.pack_start(cancel_);
    buttons_.pack_start(ok_);
    box_.pack_start(grid_);
    box_.pack_start(buttons_, Gtk::PACK_SHRINK);
    add(box_);
  }

  void add_field(const std::string& label, Gtk::Widget& field) {
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_xalign(1);
    grid_.attach(*text, 0, rows_);
    grid_.attach(field, 1, rows_++);
    field.set_hexpand(true);
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&field)) {
      entry->set_width_chars(40);
      entry->signal_activate().connect([this] { ok_.clicked(); });
    }
  }

  // Runs the window over `parent`; whether "确定" closed it.
  bool run(Gtk::Window& parent) {
    box_.show_all();
    run_modal(*this, parent);
    return accepted_;
  }

 private:
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Grid grid_;
  Gtk::ButtonBox buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button ok_, cancel_;
  int rows_ = 0;
  bool accepted_ = false;
};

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
  for (const FolderChoice& choice : choices) folder.append(std::to_string(choice.id), choice.path);
  folder.set_active_id(std::to_string(bookmark.folder));
  window.add_field("名称：", name);
  window.add_field("地址：", address);
  window.add_field("文件夹：", folder);
  if (!window.run(parent) || address.get_text().empty()) return std::nullopt;
  profile::Bookmark edited = bookmark;
  edited.title = name.get_text().empty() ? std::string(address.get_text()) : std::string(name.get_text());
  edited.url = address.get_text();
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
