// Navigation commands and the handlers of every tab's browser events.
// Start with IEAddress1KeyDown and the Back/Forward/Stop/Refresh handlers, then the ewb* events.
#include "shell/fmMain.h"

#include "lanyou/build_settings.h"

#include <gdk/gdkkeysyms.h>

namespace lanyou::shell {

void TForm1::IEAddress1KeyDown(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return;
  go_to_typed_address();
}

void TForm1::go_to_typed_address() {
  TTabSheetEx* sheet = active_page();
  if (!sheet) return;
  const std::string text = IEAddress1.get_entry()->get_text();
  switch (sheet->Browser->navigate(text)) {
    case web::TypedAddress::Kind::not_an_address:
      StatusBar1.set_text("“" + text + "”不是网址：请输入网站地址，例如 wap.example.com");
      return;
    case web::TypedAddress::Kind::too_long: StatusBar1.set_text(web::kTooLongAddressMessage); return;
    default:
      remember_typed_address(text);
      // The typed address is now the page's: the page's own reports replace it again.
      written_address_ = text;
      written_for_ = sheet;
  }
}

void TForm1::remember_typed_address(const std::string& text) {
  // The drop-down list offers the addresses typed before, the latest first. Picking one only
  // fills the box; Enter loads it.
  constexpr std::size_t kMostTypedAddresses = 25;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  std::erase(typed_addresses_, text);
  typed_addresses_.insert(typed_addresses_.begin(), text);
  if (typed_addresses_.size() > kMostTypedAddresses) typed_addresses_.resize(kMostTypedAddresses);
  IEAddress1.remove_all();
  for (const auto& address : typed_addresses_) IEAddress1.append(address);
  IEAddress1.get_entry()->set_text(text);
}

void TForm1::btnBackClick() {
  try {
    set_action_enabled("go-back", false);
    if (TTabSheetEx* sheet = active_page()) sheet->Browser->go_back();
    set_action_enabled("go-forward", true);
  } catch (...) {
    // Back never fails loudly: a tab without history simply stays where it is.
  }
}

void TForm1::N10Click() { btnBackClick(); }

void TForm1::btnGoClick() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->go_forward();
}

void TForm1::N18Click() {
  try {
    btnGoClick();
  } catch (...) {
    // The popup's Forward ignores every failure.
  }
}

void TForm1::BtnStopClick() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->stop();
  set_action_enabled("reload", true);
}

void TForm1::BtnRefreshClick() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->reload();
}

void TForm1::N13Click() { OpenTab(build_settings::kMainSiteUrl); }
void TForm1::N14Click() { OpenTab(build_settings::kForumUrl); }
void TForm1::N15Click() { OpenTab(build_settings::kHomesteadUrl); }
void TForm1::N16Click() { OpenTab(build_settings::kBookmarksUrl); }
void TForm1::N17Click() { OpenTab(build_settings::kFeedbackUrl); }

void TForm1::ewbBeforeNavigate2(TTabSheetEx& Sender, const std::string& URL) {
  if (&Sender == shown_) show_address(Sender, URL);
  apply_site_routing(URL);
}

void TForm1::ewbCommandStateChange(TTabSheetEx& Sender, int Command, bool Enable) {
  switch (Command) {
    case CSC_UPDATECOMMANDS:
      // The window, listening to the page in front, makes Stop usable for the whole of its load
      // (show_tab), not only from the next synchronisation on.
      Sender.IsBusy = Sender.Browser->state().loading;
      break;
    case CSC_NAVIGATEFORWARD: Sender.ForwardEnabled = Enable; break;
    default: break;
  }
}

web::WebView* TForm1::ewbNewWindow2(TTabSheetEx& Sender) {
  // The new tab starts with no load of its own: the engine loads the page that was asked for
  // into it. (A load started here would race that one and could win, showing another page, one
  // that may itself open a window again.)
  TTabSheetEx& opened = open_tab("", Sender.Browser.get());
  activate_page(PageControl1.page_num(opened.page()));
  return opened.Browser.get();
}

void TForm1::ewbStatusTextChange(TTabSheetEx& Sender, const std::string& Text) {
  // Every page's report shows, as the browser control's did; the page keeps its own for when
  // it comes to the front again.
  Sender.shown_state().status = Text;
  StatusBar1.set_text(Text);
}

void TForm1::ewbDownloadComplete(TTabSheetEx&) { SyncWithActiveTab(); }

void TForm1::ewbDocumentComplete(TTabSheetEx&) { SyncWithActiveTab(); }

}  // namespace lanyou::shell
