// The preview window's columns.
#include "shell/preview_window.h"

#include "shell/preset_screen.h"

namespace lanyou::shell {
namespace {

// A PC's column is as wide as the page's own column (style/main.css) and a margin either side.
constexpr int kPcColumnWidth = 480;
// Room beside a device's screen for the view's scroll bar.
constexpr int kScrollBarRoom = 16;
constexpr int kColumnGap = 12;

}  // namespace

std::string preview_caption(const settings::Preset& preset) {
  std::string caption = preset.label;
  if (preset.screen_width > 0) caption += " " + std::to_string(preset.screen_width);
  if (preset.screen_height > 0) caption += "×" + std::to_string(preset.screen_height);
  return caption;
}

PreviewWindow::Column::Column(const settings::Preset& preset, web::WebContext& context)
    : preset(preset),
      box(Gtk::ORIENTATION_VERTICAL, 4),
      caption(preview_caption(preset)),
      view(std::make_unique<web::WebView>(context, preset.user_agent, preset_screen(preset))) {
  const web::DeviceScreen screen = preset_screen(preset);
  // The view is the device's screen (with room for a scroll bar): a page's 100vh is the screen's
  // height, and where the device had none the view fills the window's height.
  view->widget().set_size_request(screen.width > 0 ? screen.width + kScrollBarRoom : kPcColumnWidth,
                                  screen.height > 0 ? screen.height : -1);
  box.pack_start(caption, Gtk::PACK_SHRINK);
  box.pack_start(view->widget(), screen.height > 0 ? Gtk::PACK_SHRINK : Gtk::PACK_EXPAND_WIDGET);
}

// The view goes before the box that holds its widget.
PreviewWindow::Column::~Column() { view.reset(); }

PreviewWindow::PreviewWindow(web::WebContext& context) : row_(Gtk::ORIENTATION_HORIZONTAL, kColumnGap) {
  set_title(kTitle);
  set_default_size(1200, 760);
  row_.set_border_width(kColumnGap);
  for (const settings::Preset& preset : settings::kPresets) {
    auto& column = *columns_.emplace_back(std::make_unique<Column>(preset, context));
    row_.pack_start(column.box, Gtk::PACK_SHRINK);
  }
  scroller_.add(row_);
  add(scroller_);
  show_all_children();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::show_deck(const std::string& uri) {
  for (auto& column : columns_) column->view->load(uri);
  present();
}

}  // namespace lanyou::shell
