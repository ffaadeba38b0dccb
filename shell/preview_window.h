// 设备预览: one deck shown at once as each user-agent preset's device shows it, side by side.
// Every column is a view of its own: its own user agent (so its own requests, with the Accept
// the filter gives that user agent), its preset's screen, its own history and WML context.
// Start with PreviewWindow::show_deck.
#pragma once

#include "settings/presets.h"
#include "web/web_context.h"
#include "web/web_view.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

namespace lanyou::shell {

class PreviewWindow : public Gtk::Window {
 public:
  static constexpr const char* kTitle = "设备预览";

  // The window with one column for each preset, its views of `context` still blank.
  explicit PreviewWindow(web::WebContext& context);
  ~PreviewWindow() override;
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Loads `uri` anew in every column and brings the window up. A local deck reloads by itself
  // in every column when its file changes, as it does in a tab.
  void show_deck(const std::string& uri);

  // One column: the preset it presents and its view.
  struct Column {
    Column(const settings::Preset& preset, web::WebContext& context);
    ~Column();
    const settings::Preset& preset;
    Gtk::Box box;
    Gtk::Label caption;
    std::unique_ptr<web::WebView> view;
  };
  const std::vector<std::unique_ptr<Column>>& columns() const { return columns_; }

 private:
  Gtk::ScrolledWindow scroller_;
  Gtk::Box row_;
  std::vector<std::unique_ptr<Column>> columns_;
};

// The caption over a preset's column: its label and, for a device with a screen, the screen's
// size in CSS pixels ("索尼爱立信 300×400").
std::string preview_caption(const settings::Preset& preset);

}  // namespace lanyou::shell
