// The inspector's views of the WML context: every variable with its value (edits go to the
// runtime), the entries of the tab's history that belong to the context, and the card's timer.
#include "inspector/inspector_window.h"

#include <cstdio>

namespace lanyou::inspector {

void InspectorWindow::build_context_views() {
  context_page_.set_spacing(4);
  context_page_.pack_start(variables_, Gtk::PACK_EXPAND_WIDGET);
  history_caption_.set_xalign(0);
  history_caption_.set_margin_start(4);
  context_page_.pack_start(history_caption_, Gtk::PACK_SHRINK);
  context_page_.pack_start(history_, Gtk::PACK_EXPAND_WIDGET);
  variables_.make_editable(1, [this](int row, const std::string& value) {
    if (row < 0 || row >= static_cast<int>(variables_.rows().size())) return;
    act_in_page(set_variable_script(variables_.rows()[row][0], value));
  });
  views_.append_page(context_page_, "变量");

  timer_state_.set_xalign(0);
  timer_state_.set_margin_start(8);
  timer_state_.set_margin_top(8);
  timer_buttons_.set_spacing(6);
  timer_buttons_.set_border_width(8);
  for (auto* button : {&pause_, &resume_, &fire_}) timer_buttons_.pack_start(*button, Gtk::PACK_SHRINK);
  pause_.signal_clicked().connect([this] { act_in_page(timer_script("pause")); });
  resume_.signal_clicked().connect([this] { act_in_page(timer_script("resume")); });
  fire_.signal_clicked().connect([this] { act_in_page(timer_script("fire")); });
  timer_page_.pack_start(timer_state_, Gtk::PACK_SHRINK);
  timer_page_.pack_start(timer_buttons_, Gtk::PACK_SHRINK);
  views_.append_page(timer_page_, "计时器");
}

void InspectorWindow::show_page_state(const PageState& state) {
  if (!variables_.editing()) {
    std::vector<TextRow> rows;
    for (const WmlVariable& variable : state.variables) rows.push_back({variable.name, variable.value});
    variables_.set_rows(std::move(rows));
  }
  // The context's entries: as many of the tab's history as the runtime counts before the card,
  // then the card itself. After a newcontext only the card is left.
  std::vector<TextRow> history;
  if (state.has_card) {
    for (const auto& entry : view_.back_entries(static_cast<unsigned>(std::max(0, state.history_depth)))) {
      history.push_back({"", entry.uri, entry.title});
    }
    history.push_back({"▶", view_.state().uri, view_.state().title});
  }
  history_caption_.set_text("上下文历史：" + std::to_string(history.size()) + " 项" +
                            (state.referrer.empty() ? std::string() : "，来自 " + state.referrer));
  history_.set_rows(std::move(history));
  if (state.has_card) mark_card(state.card_id);

  if (!state.has_card) {
    timer_state_.set_text("此页没有 WML 卡片。");
  } else if (!state.has_timer) {
    timer_state_.set_text("卡片“" + state.card_id + "”没有运行中的计时器。");
  } else {
    char left[32];
    std::snprintf(left, sizeof left, "%.1f", state.timer_left_ms / 1000.0);
    timer_state_.set_text("卡片“" + state.card_id + "”的计时器" +
                          (state.timer_name.empty() ? std::string() : "（" + state.timer_name + "）") + "：剩余 " +
                          left + " 秒" + (state.timer_paused ? "，已暂停" : "，运行中"));
  }
  pause_.set_sensitive(state.has_timer && !state.timer_paused);
  resume_.set_sensitive(state.has_timer && state.timer_paused);
  fire_.set_sensitive(state.has_timer);
}

}  // namespace lanyou::inspector
