// The deck inspector: a window of its own beside the browser window, for one tab, that shows
// that tab's deck as received, the messages about it, its request and response, the WAP
// gateway's PDUs that brought it, the WML context (variables, history), the card's timer and
// the WMLScript units with their calls and errors.
// It follows the tab it was opened for, whatever tab is in front, and goes with that tab. Start
// with InspectorWindow::refresh.
#pragma once

#include "filter/wml_exchanges.h"
#include "inspector/deck_source.h"
#include "inspector/page_state.h"
#include "inspector/pdu_rows.h"
#include "inspector/text_list.h"
#include "web/web_view.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/paned.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lanyou::inspector {

class InspectorWindow : public Gtk::Window {
 public:
  // The last exchange the filtering proxy saw for an address, if it keeps one.
  using ExchangeSource = std::function<std::optional<filter::WmlExchange>(const std::string& url)>;
  // The PDUs the WAP gateway's trace keeps, oldest first; none without a filtering proxy.
  using PduSource = std::function<std::vector<wsp::TracedPdu>()>;

  // The views, in the order of their tabs.
  enum View { kSource, kMessages, kRequest, kGateway, kContext, kTimer, kScript };

  InspectorWindow(web::WebView& view, ExchangeSource exchanges, PduSource pdus);
  ~InspectorWindow() override;
  InspectorWindow(const InspectorWindow&) = delete;
  InspectorWindow& operator=(const InspectorWindow&) = delete;

  // Reads the deck, its exchange and the page's state again. Runs by itself when the window is
  // shown and once the tab's page has loaded, and for the page's state every half second while
  // the window is shown.
  void refresh();

  // The views' widgets, for the window's tests.
  Gtk::Notebook& views() { return views_; }
  const Gtk::Label& source_summary() const { return source_summary_; }
  TextList& source() { return source_; }
  TextList& messages() { return messages_; }
  Gtk::TextView& request() { return request_; }
  const Gtk::Label& gateway_summary() const { return gateway_summary_; }
  TextList& gateway_pdus() { return gateway_pdus_; }
  TextList& variables() { return variables_; }
  TextList& history() { return history_; }
  const Gtk::Label& timer_state() const { return timer_state_; }
  Gtk::Button& pause_timer() { return pause_; }
  Gtk::Button& resume_timer() { return resume_; }
  Gtk::Button& fire_timer() { return fire_; }
  TextList& units() { return units_; }
  Gtk::TextView& unit_source() { return unit_source_; }
  TextList& calls() { return calls_; }
  TextList& errors() { return errors_; }

 protected:
  // Each showing reads everything again: the page may have moved on while the window was closed.
  void on_show() override;

 private:
  // A one-line summary at the top of a view's page: left-aligned and selectable.
  static void add_summary(Gtk::Box& page, Gtk::Label& summary);
  void build_source_views();
  void build_gateway_view();
  void build_context_views();
  void build_script_view();
  void refresh_deck();
  // The 网关 view, for the exchange the deck came by (none: not a deck of the filtering proxy).
  void refresh_gateway(const std::optional<filter::WmlExchange>& exchange);
  bool refresh_page();
  void show_page_state(const PageState& state);
  void show_script_log(const ScriptLog& log);
  void show_unit(int row);
  void mark_card(const std::string& card_id);
  void go_to_message(int row);
  // Runs `script` in the page, then reads the page's state again.
  void act_in_page(const std::string& script);

  web::WebView& view_;
  ExchangeSource exchanges_;
  PduSource pdus_;
  // Answers of the page that come after the window has gone are dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // The address and text of the deck the source views show: a deck read again at the same
  // address (a reload, a file changed on disk) may differ.
  std::string deck_url_;
  std::string deck_text_;
  DeckSource deck_;
  std::string card_id_;
  ScriptLog script_log_;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label address_;
  Gtk::Button refresh_{"刷新"};
  Gtk::Notebook views_;
  Gtk::Box source_page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label source_summary_;
  TextList source_{{"", "行", "文本"}};
  TextList messages_{{"来源", "行", "列", "级别", "消息"}};
  Gtk::TextView request_;
  Gtk::Box gateway_page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label gateway_summary_;
  TextList gateway_pdus_;
  Gtk::Box context_page_{Gtk::ORIENTATION_VERTICAL};
  TextList variables_{{"变量", "值"}};
  Gtk::Label history_caption_;
  TextList history_{{"", "地址", "标题"}};
  Gtk::Box timer_page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label timer_state_;
  Gtk::Box timer_buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button pause_{"暂停"};
  Gtk::Button resume_{"继续"};
  Gtk::Button fire_{"立即触发"};
  Gtk::Paned script_page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Paned script_top_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box script_bottom_{Gtk::ORIENTATION_VERTICAL};
  TextList units_{{"单元", "状态", "字节", "类型"}};
  Gtk::TextView unit_source_;
  TextList calls_{{"库", "函数", "参数"}};
  TextList errors_{{"单元", "函数", "位置", "错误"}};
  sigc::connection loaded_;
  sigc::connection poll_;
};

}  // namespace lanyou::inspector
