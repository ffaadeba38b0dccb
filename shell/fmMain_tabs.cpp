// The tab set: opening, switching, synchronising, placing the "+" button and closing tabs.
// Start with OpenTab and SyncWithActiveTab; show_tab is the switch of what the window listens
// to, close_page holds what both ways of closing share.
#include "shell/common_fuc.h"
#include "shell/fmMain.h"
#include "shell/preset_screen.h"

#include "dialogs/updateinfo.h"
#include "settings/presets.h"

#include <algorithm>

namespace lanyou::shell {
namespace {

// Tab captions are page titles cut to this many GBK bytes.
constexpr int kCaptionBytes = 20;

}  // namespace

void TForm1::OpenTab(const std::string& address) { open_tab(address, nullptr); }

TTabSheetEx& TForm1::open_tab(const std::string& address, web::WebView* related) {
  auto& sheet = *sheets_.emplace_back(std::make_unique<TTabSheetEx>());
  LastOpenedTab = &sheet;
  changing_page_ = true;  // the tab strip activates a first page by itself: no change event
  PageControl1.append_page(sheet.page(), sheet.tab_label());
  changing_page_ = false;
  sheet.set_caption(TTabSheetEx::kLoadingCaption);
  activate_page(PageControl1.page_num(sheet.page()));

  // Each view keeps the user agent that was current when it opened, and its preset's screen. A
  // new view starts blank, and no handler is wired yet while it is.
  const std::string& user_agent = settings::CurrentUserAgent();
  const web::DeviceScreen screen = screen_for_user_agent(user_agent);
  sheet.place(related ? std::make_unique<web::WebView>(*related, user_agent, screen)
                      : std::make_unique<web::WebView>(*web_context_, user_agent, screen));
  wire_browser(sheet);
  show_tab(&sheet);
  if (sheet.Browser->navigate(address) == web::TypedAddress::Kind::too_long) {
    StatusBar1.set_text(web::kTooLongAddressMessage);
  }
  set_action_enabled("reload", false);
  return sheet;
}

void TForm1::wire_browser(TTabSheetEx& sheet) {
  web::WebView& view = *sheet.Browser;
  sheet.keep(
      view.signal_status_text().connect([this, &sheet](const std::string& text) { ewbStatusTextChange(sheet, text); }));
  sheet.keep(view.signal_new_view().connect([this, &sheet] { return ewbNewWindow2(sheet); }));
  sheet.keep(view.signal_download_complete().connect([this, &sheet] { ewbDownloadComplete(sheet); }));
  sheet.keep(view.signal_document_complete().connect([this, &sheet] { ewbDocumentComplete(sheet); }));
  sheet.keep(view.signal_before_navigate().connect(
      [this, &sheet](const std::string& url) { ewbBeforeNavigate2(sheet, url); }));
  // The view reports its whole state; the shell hears of it as the browser control's
  // command-state reports, one for each value that changed.
  sheet.keep(view.signal_open_in_new_tab().connect([this](const std::string& uri) { OpenTab(uri); }));
  // A number a deck offers to call (wtai, confirmed by the user) is dialled by the desktop.
  sheet.keep(view.signal_open_on_desktop().connect([](const std::string& uri) { dialogs::open_url_in_browser(uri); }));
  sheet.keep(view.signal_history_button().connect([this](bool back) { back ? btnBackClick() : btnGoClick(); }));
  sheet.keep(view.signal_load_error().connect(
      [this, &sheet](const web::WebView::LoadError& error) { show_load_error(sheet, error); }));
  sheet.keep(view.signal_state_changed().connect(
      [this, &sheet, last = web::WebView::State()](const web::WebView::State& now) mutable {
        const web::WebView::State before = std::exchange(last, now);
        if (keeper_) {
          if (now.title != before.title) keeper_->titled(now.uri, now.title);
          if (before.loading && !now.loading) keeper_->visited(now.uri, now.title);
          if (now.uri != before.uri) remember_tabs();
        }
        if (now.loading != before.loading) ewbCommandStateChange(sheet, CSC_UPDATECOMMANDS, now.loading);
        if (now.can_go_forward != before.can_go_forward) {
          ewbCommandStateChange(sheet, CSC_NAVIGATEFORWARD, now.can_go_forward);
        }
        if (now.can_go_back != before.can_go_back) {
          ewbCommandStateChange(sheet, CSC_NAVIGATEBACK, now.can_go_back);
        }
      }));
  sheet.keep(view.signal_context_menu().connect([this](const web::WebView::HitTest& hit, const GdkEvent* click) {
    popup_hit_ = hit;
    // The engine reports the click after a round trip to its web process, when GTK no longer
    // has a current event: the menu needs the click itself to find the pointer.
    tab_pop.popup_at_pointer(click);
  }));
}

void TForm1::SyncWithActiveTab() {
  TTabSheetEx* sheet = active_page();
  show_tab(sheet);
  if (!sheet || !sheet->Browser) return;
  const web::WebView::State& state = sheet->Browser->state();
  show_address(*sheet, state.uri);
  // The browser names a page without a title by its address.
  sheet->set_caption(title_caption(state.title.empty() ? state.uri : state.title, kCaptionBytes));
  set_action_enabled("go-back", true);
  set_action_enabled("stop", sheet->IsBusy);
  set_action_enabled("go-forward", sheet->ForwardEnabled);
  set_action_enabled("reload", true);
  show_progress(*sheet);
  newtabset();
}

void TForm1::show_tab(TTabSheetEx* sheet) {
  if (sheet == shown_) return;
  leave_shown_tab();
  if (!sheet || !sheet->Browser) return;
  shown_ = sheet;
  TTabSheetEx::ShownState& kept = sheet->shown_state();
  // What the page keeps, once.
  const std::string& uri = sheet->Browser->state().uri;
  written_address_ = uri == "about:blank" ? std::string() : uri;
  written_for_ = sheet;
  Gtk::Entry& entry = *IEAddress1.get_entry();
  if (kept.typed_address) {
    // The user goes on typing where they stopped.
    entry.set_text(*kept.typed_address);
    entry.grab_focus();
    entry.set_position(kept.cursor);
  } else if (entry.get_text() != written_address_) {
    entry.set_text(written_address_);
  }
  StatusBar1.set_text(kept.status);
  FindBar1.Text.set_text(kept.find_text);
  if (kept.finding) FindBar1.open(*sheet->Browser);
  set_action_enabled("stop", sheet->IsBusy);
  show_progress(*sheet);
  // Then what it reports from now on, while it stays in front. (Its command-state reports
  // reach it first, through wire_browser.)
  shown_wiring_.push_back(sheet->Browser->signal_state_changed().connect([this, sheet](const web::WebView::State&) {
    set_action_enabled("stop", sheet->IsBusy);
    show_progress(*sheet);
  }));
}

void TForm1::leave_shown_tab() {
  if (!shown_) return;
  for (auto& connection : shown_wiring_) connection.disconnect();
  shown_wiring_.clear();
  TTabSheetEx::ShownState& kept = shown_->shown_state();
  const Gtk::Entry& entry = *IEAddress1.get_entry();
  // The box differs from what the window wrote there only because the user typed.
  if (written_for_ == shown_ && entry.get_text() != written_address_) {
    kept.typed_address = entry.get_text();
    kept.cursor = entry.get_position();
  } else {
    kept.typed_address.reset();
  }
  kept.find_text = FindBar1.Text.get_text();
  kept.finding = shown_->Browser && FindBar1.view() == shown_->Browser.get();
  if (kept.finding) FindBar1.close(false);
  shown_ = nullptr;
}

void TForm1::newtabset() {
  TTabSheetEx* active = active_page();
  TTabSheetEx* last = page_at(page_count() - 1);
  if (!active || !last) return;
  // Captions may just have changed: lay the window out now, so the tabs' rectangles are current.
  check_resize();
  int active_x = 0, active_y = 0, last_x = 0, last_y = 0;
  if (!active->tab_label().translate_coordinates(ClientArea, 0, 0, active_x, active_y)) return;
  if (!last->tab_label().translate_coordinates(ClientArea, 0, 0, last_x, last_y)) return;
  newtab.set_margin_top(std::max(0, active_y + 6));
  newtab.set_margin_start(std::max(0, last_x + last->tab_label().get_allocated_width() + 2));
}

int TForm1::page_count() const { return PageControl1.get_n_pages(); }

int TForm1::active_index() const { return PageControl1.get_current_page(); }

TTabSheetEx* TForm1::page_at(int index) const {
  if (index < 0 || index >= page_count()) return nullptr;
  const Gtk::Widget* page = const_cast<Gtk::Notebook&>(PageControl1).get_nth_page(index);
  for (const auto& sheet : sheets_) {
    if (&sheet->page() == page) return sheet.get();
  }
  return nullptr;
}

TTabSheetEx* TForm1::active_page() const { return page_at(active_index()); }

void TForm1::activate_page(int index) {
  changing_page_ = true;
  PageControl1.set_current_page(index);
  changing_page_ = false;
}

void TForm1::PageControl1Change() {
  SyncWithActiveTab();
  remember_tabs();
}

void TForm1::remember_tabs() {
  if (!keeper_) return;
  profile::SessionTabs tabs;
  for (int index = 0; index < page_count(); ++index) {
    const TTabSheetEx* sheet = page_at(index);
    tabs.urls.push_back(sheet && sheet->Browser ? sheet->Browser->state().uri : std::string());
  }
  tabs.active = active_index();
  keeper_->tabs_changed(tabs);
}

void TForm1::N6Click() { new_tab_with_address_focus(); }

void TForm1::newtabClick() { new_tab_with_address_focus(); }

void TForm1::N1Click() {
  close_page(active_index(), false);
  if (page_count() == 0) OpenTab("about:blank");
}

void TForm1::PageControl1MouseDown(GdkEventButton* event) {
  // A middle click on a tab closes it, as in other browsers.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_MIDDLE) {
    const int index = tab_index_at(event->x_root, event->y_root);
    if (index >= 0) close_page(index, false);
    if (page_count() == 0) OpenTab("about:blank");
    return;
  }
  if (event->type != GDK_2BUTTON_PRESS) return;
  if (event->button == GDK_BUTTON_PRIMARY) {
    const int index = tab_index_at(event->x_root, event->y_root);
    if (index >= 0) close_page(index, true);
    if (page_count() == 0) OpenTab("about:blank");
  } else if (event->button == GDK_BUTTON_SECONDARY) {
    new_tab_with_address_focus();
  }
}

int TForm1::tab_index_at(double x_root, double y_root) const {
  for (int index = 0; index < page_count(); ++index) {
    Gtk::Widget& label = page_at(index)->tab_label();
    const auto window = label.get_window();
    if (!window || !label.get_mapped()) continue;
    int origin_x = 0, origin_y = 0;
    window->get_origin(origin_x, origin_y);
    const Gtk::Allocation box = label.get_allocation();
    const double x = x_root - origin_x - box.get_x();
    const double y = y_root - origin_y - box.get_y();
    if (x >= 0 && y >= 0 && x < box.get_width() && y < box.get_height()) return index;
  }
  return -1;
}

void TForm1::close_page(int index, bool destroy_browser_first) {
  TTabSheetEx* sheet = page_at(index);
  if (!sheet) return;
  if (sheet == shown_) leave_shown_tab();
  if (FindBar1.view() == sheet->Browser.get()) FindBar1.close();
  if (written_for_ == sheet) written_for_ = nullptr;
  if (destroy_browser_first) {
    // Taking the browser out of the page now leaves the page empty until it goes.
    sheet->page().remove(sheet->Browser->widget());
  }
  changing_page_ = true;
  PageControl1.remove_page(index);
  changing_page_ = false;
  // No handler of the page runs now: closing is a command of the window, never a page's event.
  std::erase_if(sheets_, [sheet](const auto& live) { return live.get() == sheet; });
  // The left neighbour becomes active; when the first tab closed, the tab that took its place.
  if (page_count() > 0) activate_page(std::max(index - 1, 0));
  newtabset();
  // The address box and Stop follow the tab that is now in front, not the closed one.
  show_active_address();
  remember_tabs();
}

}  // namespace lanyou::shell
