// The real window's commands as actions: every menu item and button names an action the window
// has, every key of the accelerator table runs its action and leaves the page's own keys alone,
// and what the user left in a tab (the address being typed, the search, the status text) comes
// back with it.
#include "tests/shell/shell_fixture.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/menushell.h>

#include <set>

namespace lanyou::shell::window_tests {
namespace {

// The action name of a menu item or button, empty for none.
std::string action_of(Gtk::Widget& widget) {
  const char* name = gtk_actionable_get_action_name(GTK_ACTIONABLE(widget.gobj()));
  return name ? name : "";
}

// The menu items under `shell` that run a command (not those that only open a submenu), with
// the items of every submenu.
void collect_commands(Gtk::MenuShell& shell, std::vector<Gtk::MenuItem*>& found) {
  for (Gtk::Widget* child : shell.get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    if (!item) continue;
    if (Gtk::Menu* submenu = item->get_submenu()) {
      collect_commands(*submenu, found);
    } else {
      found.push_back(item);
    }
  }
}

class ActionsTest : public ShellTest {
 protected:
  GActionGroup* actions() { return G_ACTION_GROUP(gtk_widget_get_action_group(GTK_WIDGET(form_->gobj()), "win")); }

  // Whether the window has the action of `widget` ("win.<name>"), taking the widget's target
  // value when it has one.
  ::testing::AssertionResult runs_an_action(Gtk::Widget& widget, const std::string& what) {
    const std::string name = action_of(widget);
    if (!name.starts_with("win.")) return ::testing::AssertionFailure() << what << " names no window action: " << name;
    const std::string action = name.substr(4);
    if (!g_action_group_has_action(actions(), action.c_str())) {
      return ::testing::AssertionFailure() << what << ": the window has no action " << name;
    }
    const GVariantType* wanted = g_action_group_get_action_parameter_type(actions(), action.c_str());
    GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(widget.gobj()));
    const bool fits =
        (wanted == nullptr) == (target == nullptr) && (target == nullptr || g_variant_is_of_type(target, wanted));
    if (!fits) return ::testing::AssertionFailure() << what << ": " << name << " gets a parameter of another type";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(ActionsTest, EveryMenuItemAndButtonRunsAnActionOfTheWindow) {
  open_window("about:blank");
  std::vector<Gtk::MenuItem*> items;
  collect_commands(ui().MainMenu1(), items);
  collect_commands(ui().tab_pop(), items);
  ASSERT_FALSE(items.empty());
  for (Gtk::MenuItem* item : items) EXPECT_TRUE(runs_an_action(*item, "menu item " + item->get_label()));
  const struct {
    const char* name;
    Gtk::Button& button;
  } buttons[] = {{"Back", ui().BtnBack()},
                 {"Forward", ui().BtnGo()},
                 {"Stop", ui().BtnStop()},
                 {"Refresh", ui().BtnRefresh()},
                 {"+", ui().newtab()}};
  for (const auto& b : buttons) EXPECT_TRUE(runs_an_action(b.button, b.name));
}

TEST_F(ActionsTest, EveryKeyOfTheTableRunsItsActionInTheWindow) {
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));
  // Each action of the window only notes that it ran (the commands themselves open dialogs
  // and close tabs); every action is usable, so no key is refused for the page's state.
  std::vector<std::string> ran;
  std::vector<std::pair<GAction*, gulong>> watches;
  gchar** names = g_action_group_list_actions(actions());
  for (gchar** name = names; *name; ++name) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(actions()), *name);
    g_simple_action_set_enabled(G_SIMPLE_ACTION(action), TRUE);
    watches.emplace_back(
        action,
        g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant* parameter, gpointer noted) {
                           gchar* detailed = g_action_print_detailed_name(g_action_get_name(G_ACTION(self)), parameter);
                           static_cast<std::vector<std::string>*>(noted)->push_back(std::string("win.") + detailed);
                           g_free(detailed);
                           g_signal_stop_emission_by_name(self, "activate");
                         }),
                         &ran));
  }
  g_strfreev(names);

  for (const TForm1::Accelerators& row : TForm1::accelerator_table()) {
    for (const char* key : row.keys) {
      guint keyval = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(key, &keyval, &modifiers);
      ASSERT_NE(keyval, 0u) << key;
      ran.clear();
      form_->active_page()->Browser->widget().grab_focus();
      send_key(keyval, modifiers);
      EXPECT_EQ(ran, std::vector<std::string>{row.action}) << key;
    }
  }

  for (const auto& [action, watch] : watches) g_signal_handler_disconnect(action, watch);
}

TEST(ActionTable, LeavesThePhoneKeysToThePageAndGivesEachKeyOneAction) {
  // F1, F2 and Menu press a deck's softkeys, Up and Down move its focus, digits and letters are
  // its access keys.
  const std::set<guint> phone_keys = {GDK_KEY_F1, GDK_KEY_F2, GDK_KEY_Menu, GDK_KEY_Up, GDK_KEY_Down};
  std::set<std::pair<guint, guint>> seen;
  for (const TForm1::Accelerators& row : TForm1::accelerator_table()) {
    for (const char* key : row.keys) {
      guint keyval = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(key, &keyval, &modifiers);
      const bool access_key = g_unichar_isalnum(gdk_keyval_to_unicode(keyval));
      EXPECT_FALSE(modifiers == 0 && (phone_keys.contains(keyval) || access_key)) << key << " belongs to the page";
      EXPECT_TRUE(seen.insert({gdk_keyval_to_lower(keyval), modifiers}).second) << key << " runs two actions";
    }
  }
}

class TabStateTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target == "/find") {
      return html_page("find",
                       "<a href=\"/linked\" style=\"display:block;height:300px\">apple pear apple plum apple</a>");
    }
    return html_page("page " + request.target);
  }
};

TEST_F(TabStateTest, TheAddressBeingTypedTheSearchAndTheStatusComeBackWithTheirTab) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  form_->OpenTab(server_.url("/find"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/find")));
  send_key(GDK_KEY_f, GDK_CONTROL_MASK);
  ui().FindBar1().Text.set_text("apple");
  ASSERT_TRUE(wait_for([&] { return ui().FindBar1().Matches.get_text() == "3 处匹配"; }));
  // The pointer over the link: the page reports its address.
  move_pointer(form_->active_page()->Browser->widget(), 50, 50);
  ASSERT_TRUE(wait_for([&] { return ui().StatusBar1().get_text() == server_.url("/linked"); }));

  // The first tab: half an address typed, the cursor inside it.
  ASSERT_TRUE(form_->activate_action("win.select-tab(0)"));
  EXPECT_FALSE(ui().FindBar1().get_visible()) << "the search belongs to the other tab";
  EXPECT_NE(ui().StatusBar1().get_text(), server_.url("/linked")) << "and so does its status text";
  Gtk::Entry& box = *ui().IEAddress1().get_entry();
  EXPECT_EQ(box.get_text(), server_.url("/a"));
  box.grab_focus();
  box.set_text("wap.example/half");
  box.set_position(3);
  // The page's own reports, a whole load of it, leave the typing alone.
  web::WebView& first = *form_->active_page()->Browser;
  bool complete = false;
  sigc::connection watch = first.signal_document_complete().connect([&] { complete = true; });
  first.reload();
  EXPECT_TRUE(wait_for([&] { return complete; }));
  watch.disconnect();
  EXPECT_EQ(box.get_text(), "wap.example/half");

  send_key(GDK_KEY_Tab, GDK_CONTROL_MASK);
  EXPECT_EQ(box.get_text(), server_.url("/find")) << "the other tab shows its own address";
  EXPECT_TRUE(ui().FindBar1().get_visible()) << "and its search";
  EXPECT_EQ(ui().FindBar1().Text.get_text(), "apple");
  EXPECT_EQ(ui().StatusBar1().get_text(), server_.url("/linked"));

  send_key(GDK_KEY_1, GDK_CONTROL_MASK);
  EXPECT_EQ(box.get_text(), "wap.example/half");
  EXPECT_TRUE(box.has_focus());
  EXPECT_EQ(box.get_position(), 3);
  EXPECT_FALSE(ui().FindBar1().get_visible());
}

}  // namespace
}  // namespace lanyou::shell::window_tests
