// Bookmarks and history in the real window: Ctrl+D with its editor, the "书签" menu and its
// lists, visits recorded as pages load, and suggestions under the address box as the user types.
#include "tests/shell/shell_fixture.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/treemodel.h>

#include "tests/shell/window_finder.h"
#include "tests/support/ui_wait.h"

namespace lanyou::shell::window_tests {
namespace {

std::vector<std::string> suggestions(Gtk::Entry& entry) {
  std::vector<std::string> shown;
  const auto model = entry.get_completion()->get_model();
  for (const auto& row : model->children()) {
    Glib::ustring text;
    row.get_value(0, text);
    shown.push_back(text);
  }
  return shown;
}

class PlacesWindowTest : public ShellTest {};

TEST_F(PlacesWindowTest, CtrlDBookmarksThePageAndTheBookmarksListOpensIt) {
  open_window(server_.url("/news"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/news")));
  // The engine may hand over the title after the load has finished.
  ASSERT_TRUE(wait_for([&] { return form_->active_page()->Browser->state().title == "page /news"; }));
  ActOnWindow editor("BookmarkEditor", [](Gtk::Window& window) {
    auto* name = dynamic_cast<Gtk::Entry*>(find_named(window, "BookmarkName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->get_text(), "page /news") << "the page's title, to edit";
    name->set_text("今日新闻");
    find_button(window, "确定")->clicked();
  });
  send_key(GDK_KEY_d, GDK_CONTROL_MASK);
  EXPECT_EQ(ui().StatusBar1().get_text(), "已加入书签：今日新闻");
  EXPECT_TRUE(form_->keeper().store().read().is_bookmarked(server_.url("/news")));

  // The menus of bookmarks and tools follow the window's own four.
  const auto menus = ui().MainMenu1().get_children();
  ASSERT_EQ(menus.size(), 6u);
  EXPECT_EQ(dynamic_cast<Gtk::MenuItem*>(menus[4])->get_label(), "书签");
  EXPECT_EQ(dynamic_cast<Gtk::MenuItem*>(menus[5])->get_label(), "工具");

  send_key(GDK_KEY_o, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  dialogs::BookmarksWindow* list = form_->keeper().bookmarks_window();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->get_visible());
  ASSERT_EQ(list->keys().size(), 1u);
  list->choose(list->keys()[0]);
  list->run_action("打开");
  ASSERT_EQ(form_->page_count(), 2);
  EXPECT_TRUE(wait_until_loaded(server_.url("/news")));
  list->run_action("删除");
  EXPECT_TRUE(list->keys().empty());
  EXPECT_FALSE(form_->keeper().store().read().is_bookmarked(server_.url("/news")));
}

TEST_F(PlacesWindowTest, VisitsAreKeptAndTypingSuggestsThemBestFirst) {
  open_window(server_.url("/search"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/search")));
  for (const char* page : {"/second", "/search"}) {
    ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url(page)); }, server_.url(page)));
  }
  // The engine may hand over the title after the load has finished.
  ASSERT_TRUE(wait_for([&] { return form_->active_page()->Browser->state().title == "page /search"; }));
  form_->keeper().store().flush();
  const auto visits = form_->keeper().store().read().search_history("");
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].url, server_.url("/search"));
  EXPECT_EQ(visits[0].visit_count, 2);
  EXPECT_EQ(visits[0].title, "page /search");

  // What the user types stays as typed; the suggestions come under it, the most visited first.
  Gtk::Entry& address = *ui().IEAddress1().get_entry();
  form_->activate_action("win.focus-address");
  const std::string typed = server_.authority() + "/se";
  for (char c : typed) send_key(gdk_unicode_to_keyval(static_cast<guint32>(c)));
  EXPECT_EQ(address.get_text(), typed);
  const auto shown = suggestions(address);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], server_.url("/search"));
  EXPECT_EQ(shown[1], server_.url("/second"));

  // The list drops down once the user pauses. (GTK keeps an empty popup window of its own, off
  // the screen, once any drag and drop has run in the process: the list's window holds the list.)
  EXPECT_TRUE(wait_for(
      [] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (window->get_window_type() == Gtk::WINDOW_POPUP && window->get_visible() && window->get_child())
            return true;
        }
        return false;
      },
      3s));
  // Picking the first one with the keyboard opens it.
  ASSERT_TRUE(load_in_active_tab(
      [&] {
        send_key(GDK_KEY_Down);
        send_key(GDK_KEY_Return);
      },
      server_.url("/search")));
  EXPECT_EQ(requests_for("/search").size(), 3u);

  send_key(GDK_KEY_h, GDK_CONTROL_MASK);
  dialogs::HistoryWindow* history = form_->keeper().history_window();
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->keys().front(), server_.url("/search"));
  history->search_box().set_text("second");
  EXPECT_TRUE(wait_for([&] { return history->keys() == std::vector<std::string>{server_.url("/second")}; }));
  history->choose(server_.url("/second"));
  history->run_action("删除此网站");
  EXPECT_TRUE(history->keys().empty());
  EXPECT_TRUE(form_->keeper().store().read().search_history("").empty()) << "the site's every visit went";
}

// The menu's 添加书签 bookmarks the page in front, even when a tab behind it loaded last.
TEST_F(PlacesWindowTest, TheMenuBookmarksThePageInFront) {
  open_window(server_.url("/front"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/front")));
  form_->OpenTab(server_.url("/behind"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/behind")));
  ui().PageControl1().set_current_page(0);
  ASSERT_TRUE(wait_until_loaded(server_.url("/front")));
  form_->page_at(1)->Browser->load(server_.url("/behind-again"));
  ASSERT_TRUE(wait_for(
      [&] { return requests_for("/behind-again").size() == 1 && !form_->page_at(1)->Browser->state().loading; }));
  ActOnWindow editor("BookmarkEditor", [](Gtk::Window& window) { find_button(window, "确定")->clicked(); });
  auto* menu = dynamic_cast<Gtk::MenuItem*>(ui().MainMenu1().get_children()[4]);
  ASSERT_NE(menu, nullptr);
  dynamic_cast<Gtk::MenuItem*>(menu->get_submenu()->get_children()[0])->activate();
  EXPECT_TRUE(form_->keeper().store().read().is_bookmarked(server_.url("/front")));
  EXPECT_FALSE(form_->keeper().store().read().is_bookmarked(server_.url("/behind-again")));
}

// A damaged database is kept aside, and the window says so where it stays in sight.
TEST_F(PlacesWindowTest, ADamagedDatabaseIsReplacedAndTheWindowSaysSo) {
  test_support::TempDir data;
  options_.places_file = data.write("places.sqlite", std::string(4096, '\x7f'));
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  EXPECT_TRUE(ui().PlacesNotice().get_visible());
  EXPECT_EQ(ui().PlacesNotice().get_text(), "书签和历史已重建");
  EXPECT_NE(std::string(ui().PlacesNotice().get_tooltip_text()).find("已损坏"), std::string::npos);
  form_->keeper().store().flush();
  EXPECT_EQ(form_->keeper().store().read().search_history("").size(), 1u) << "the fresh database keeps visits";
}

}  // namespace
}  // namespace lanyou::shell::window_tests
