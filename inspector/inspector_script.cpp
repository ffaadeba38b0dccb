// The inspector's WMLScript view: the units the deck's scripts loaded (a unit's source beside
// it), their calls into the browser's libraries, and the errors they stopped at.
#include "inspector/inspector_window.h"

#include <gtkmm/scrolledwindow.h>

namespace lanyou::inspector {

namespace {

// The function an error stopped in, and where in it: the source line, or for a unit loaded
// compiled the offset of the failing instruction.
std::string error_place(const ScriptError& error) {
  if (error.function_index < 0) return {};
  std::string place = "函数 #" + std::to_string(error.function_index);
  if (error.line >= 0) return place + " 第 " + std::to_string(error.line) + " 行";
  if (error.offset >= 0) return place + " 偏移 " + std::to_string(error.offset);
  return place;
}

}  // namespace

void InspectorWindow::build_script_view() {
  unit_source_.set_editable(false);
  unit_source_.set_monospace(true);
  auto* source_window = Gtk::make_managed<Gtk::ScrolledWindow>();
  source_window->add(unit_source_);
  script_top_.pack1(units_, true, false);
  script_top_.pack2(*source_window, true, false);
  units_.on_row_activated([this](int row) { show_unit(row); });
  script_bottom_.set_spacing(4);
  script_bottom_.pack_start(calls_, Gtk::PACK_EXPAND_WIDGET);
  script_bottom_.pack_start(errors_, Gtk::PACK_EXPAND_WIDGET);
  script_page_.pack1(script_top_, true, false);
  script_page_.pack2(script_bottom_, true, false);
  views_.append_page(script_page_, "WMLScript");
}

void InspectorWindow::show_script_log(const ScriptLog& log) {
  script_log_ = log;
  std::vector<TextRow> units;
  for (const ScriptUnit& unit : log.units) {
    units.push_back({unit.url, std::to_string(unit.status), std::to_string(unit.size), unit.content_type});
  }
  units_.set_rows(std::move(units));
  std::vector<TextRow> calls;
  for (const ScriptCall& call : log.calls) {
    std::string args;
    for (const std::string& arg : call.args) args += (args.empty() ? "" : ", ") + arg;
    calls.push_back({call.library, call.name, args});
  }
  calls_.set_rows(std::move(calls));
  std::vector<TextRow> errors;
  for (const ScriptError& error : log.errors) {
    errors.push_back({error.unit, error.function, error_place(error), error.message});
  }
  errors_.set_rows(std::move(errors));
  if (unit_source_.get_buffer()->size() == 0 && !log.units.empty()) show_unit(0);
}

void InspectorWindow::show_unit(int row) {
  if (row < 0 || row >= static_cast<int>(script_log_.units.size())) return;
  // The source, each line with the instructions compiled from it, as the page's own engine
  // compiles and disassembles it; a compiled unit's instructions alone.
  std::weak_ptr<int> alive = alive_;
  view_.evaluate_javascript(
      disassembly_script(script_log_.units[row].url), [this, alive](std::optional<std::string> answer) {
        if (alive.expired()) return;
        const auto disassembly = answer ? parse_disassembly(*answer) : std::nullopt;
        unit_source_.get_buffer()->set_text(disassembly ? listing_text(*disassembly) : "（此单元已不在页中）");
      });
}

}  // namespace lanyou::inspector
