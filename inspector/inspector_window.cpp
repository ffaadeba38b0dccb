// The inspector window, its refresh, and the views of the deck as received: its source, the
// messages about it, and its request and response. The gateway, context, timer and WMLScript
// views are in inspector_gateway.cpp, inspector_context.cpp and inspector_script.cpp.
#include "inspector/inspector_window.h"

#include "inspector/exchange_text.h"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>

namespace lanyou::inspector {
namespace {

// Period of the timer that runs refresh_page, so what changes inside the page shows within about
// half a second without a new load.
constexpr unsigned kPollMilliseconds = 500;

// The scroller is managed, so the container it is packed into owns it; the caller must add the
// returned reference to one.
Gtk::ScrolledWindow& scrolled(Gtk::Widget& child) {
  auto* window = Gtk::make_managed<Gtk::ScrolledWindow>();
  window->set_hexpand(true);
  window->set_vexpand(true);
  window->add(child);
  return *window;
}

}  // namespace

InspectorWindow::InspectorWindow(web::WebView& view, ExchangeSource exchanges, PduSource pdus)
    : view_(view), exchanges_(std::move(exchanges)), pdus_(std::move(pdus)), gateway_pdus_(pdu_columns()) {
  set_title("检查器");
  set_default_size(760, 560);
  address_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  address_.set_hexpand(true);
  address_.set_xalign(0);
  bar_.set_spacing(6);
  bar_.set_border_width(4);
  bar_.pack_start(address_, Gtk::PACK_EXPAND_WIDGET);
  bar_.pack_end(refresh_, Gtk::PACK_SHRINK);
  refresh_.signal_clicked().connect([this] { refresh(); });
  column_.pack_start(bar_, Gtk::PACK_SHRINK);
  column_.pack_start(views_, Gtk::PACK_EXPAND_WIDGET);
  add(column_);

  // Each build call appends its pages to views_, so this order is the order of the tabs, and
  // go_to_message selects the source tab by its index.
  build_source_views();
  build_gateway_view();
  build_context_views();
  build_script_view();

  // A completed load rereads the deck as well as the page state; the timer below rereads the page
  // state only.
  loaded_ = view_.signal_document_complete().connect([this] { refresh(); });
  poll_ = Glib::signal_timeout().connect([this] { return refresh_page(); }, kPollMilliseconds);
  show_all_children();
}

// While the window is hidden refresh_page returns at once, so the views are brought up to date
// here.
void InspectorWindow::on_show() {
  Gtk::Window::on_show();
  refresh();
}

// Both handlers capture this, and the view and the main loop can outlive the window, so they must
// be cut here. Script answers still pending are stopped by alive_ instead.
InspectorWindow::~InspectorWindow() {
  loaded_.disconnect();
  poll_.disconnect();
}

void InspectorWindow::add_summary(Gtk::Box& page, Gtk::Label& summary) {
  summary.set_xalign(0);
  summary.set_margin_start(4);
  summary.set_selectable(true);
  page.pack_start(summary, Gtk::PACK_SHRINK);
}

void InspectorWindow::build_source_views() {
  add_summary(source_page_, source_summary_);
  source_page_.pack_start(source_, Gtk::PACK_EXPAND_WIDGET);
  views_.append_page(source_page_, "源代码");
  views_.append_page(messages_, "消息");
  messages_.on_row_activated([this](int row) { go_to_message(row); });
  request_.set_editable(false);
  request_.set_monospace(true);
  request_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  views_.append_page(scrolled(request_), "请求");
}

void InspectorWindow::refresh() {
  address_.set_text(view_.state().uri);
  set_title("检查器 - " + (view_.state().title.empty() ? view_.state().uri : view_.state().title));
  refresh_deck();
  refresh_page();
}

void InspectorWindow::refresh_deck() {
  const std::string url = view_.state().uri.substr(0, view_.state().uri.find('#'));
  const auto exchange = exchanges_ ? exchanges_(url) : std::nullopt;
  refresh_gateway(exchange);
  if (!exchange) {
    deck_url_.clear();
    deck_text_.clear();
    deck_ = {};
    source_summary_.set_text("没有此页的 WML 交换记录（不是经过过滤代理的 WML 页）。");
    source_.set_rows({});
    messages_.set_rows({});
    request_.get_buffer()->set_text("");
    return;
  }
  request_.get_buffer()->set_text(exchange_text(*exchange));
  // The same deck at the same address keeps its rows and its marked card. The request text is set
  // before this test because a new exchange may carry the same deck.
  if (url == deck_url_ && exchange->deck == deck_text_) return;
  deck_url_ = url;
  deck_text_ = exchange->deck;
  deck_ = read_deck_source(exchange->deck, exchange->charset);
  source_summary_.set_text("字符集：" + deck_.charset + (exchange->wbxml ? "（WBXML 已解码为文本）" : "") + "，" +
                           std::to_string(deck_.lines.size()) + " 行，" + std::to_string(exchange->deck.size()) +
                           " 字节");
  std::vector<TextRow> rows;
  for (const DeckMessage& message : deck_.messages) {
    rows.push_back({message.origin, std::to_string(message.line), std::to_string(message.column), message.severity,
                    message.id.empty() ? message.text : message.id + "：" + message.text});
  }
  messages_.set_rows(std::move(rows));
  // An impossible id makes the next call rebuild the rows. If card_id_ were still "" from the
  // previous deck, mark_card("") would return early and leave that deck's lines on view.
  card_id_ = "\x01";  // no card is marked yet
  mark_card("");
}

// Runs on every poll that finds a card, so an unchanged id returns early unless the rows were
// cleared. card_line gives 0 for an id it does not find, and as lines count from 1, no row is then
// marked.
void InspectorWindow::mark_card(const std::string& card_id) {
  if (card_id == card_id_ && !source_.rows().empty()) return;
  card_id_ = card_id;
  const int marked = card_line(deck_.lines, card_id);
  std::vector<TextRow> rows;
  rows.reserve(deck_.lines.size());
  for (std::size_t i = 0; i < deck_.lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    rows.push_back({line == marked ? "▶" : "", std::to_string(line), deck_.lines[i]});
  }
  source_.set_rows(std::move(rows));
}

void InspectorWindow::go_to_message(int row) {
  if (row < 0 || row >= static_cast<int>(deck_.messages.size())) return;
  views_.set_current_page(kSource);
  source_.show_row(deck_.messages[row].line - 1);
}

// Returning true keeps the timeout connected, even while the window is hidden.
bool InspectorWindow::refresh_page() {
  // A closed inspector asks the page nothing until it is shown again.
  if (!get_visible()) return true;
  // The answers come later, perhaps after the window is gone, so each callback tests this weak
  // pointer before it touches a member.
  std::weak_ptr<int> alive = alive_;
  view_.evaluate_javascript(kPageStateScript, [this, alive](std::optional<std::string> answer) {
    if (alive.expired()) return;
    const auto state = answer ? parse_page_state(*answer) : std::nullopt;
    // A missing or unreadable answer shows as a default state, so values of an earlier page do not
    // stay on view.
    show_page_state(state.value_or(PageState{}));
  });
  view_.evaluate_javascript(kScriptLogScript, [this, alive](std::optional<std::string> answer) {
    if (alive.expired()) return;
    const auto log = answer ? parse_script_log(*answer) : std::nullopt;
    show_script_log(log.value_or(ScriptLog{}));
  });
  return true;
}

// The state is read again once the script has finished, so its effect shows without waiting for
// the next poll.
void InspectorWindow::act_in_page(const std::string& script) {
  std::weak_ptr<int> alive = alive_;
  view_.evaluate_javascript(script, [this, alive](std::optional<std::string>) {
    if (!alive.expired()) refresh_page();
  });
}

}  // namespace lanyou::inspector
