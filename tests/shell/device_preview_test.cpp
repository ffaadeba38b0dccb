// Devices in the real window: a tab of a phone preset lays the card screen out to that phone's
// screen while the PC preset keeps the page's own column; the preview window shows one deck in
// every preset at once, each view asking the origin with its own preset's headers.
#include "tests/shell/shell_fixture.h"

#include "settings/ini_file.h"
#include "settings/presets.h"
#include "tests/support/temp_dir.h"

#include <gdk/gdkkeysyms.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace lanyou::shell::window_tests {
namespace {

const char* const kDeck =
    "<?xml version=\"1.0\"?>\n<wml><card id=\"one\" title=\"Screen\"><p>SHORT CARD</p></card></wml>\n";

// The card screen's size once the runtime shows the card, "width height" in whole pixels, with
// the height of the view's window after them.
const char* const kScreenSize =
    "(() => { const s = document.querySelector('.wml-screen'); if (!s || !s.innerText.includes('SHORT CARD')) "
    "return ''; const r = s.getBoundingClientRect(); return Math.round(r.width) + ' ' + Math.round(r.height) + ' ' + "
    "window.innerHeight; })()";

// The PC's column: style/main.css's own width.
constexpr int kPcColumn = 360;

class DevicePreviewTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target != "/screen.wml") return ShellTest::serve(request);
    return {.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = kDeck};
  }

  // The value of `script` in `view`, as text; empty on failure.
  std::string evaluate_in(web::WebView& view, const std::string& script) {
    std::optional<std::string> text;
    bool done = false;
    view.evaluate_javascript(script, [&](std::optional<std::string> value) {
      text = std::move(value);
      done = true;
    });
    wait_for([&] { return done; }, 5s);
    return text.value_or("");
  }

  // Waits until `view` shows the card, then gives kScreenSize's answer.
  std::string screen_size(web::WebView& view) {
    std::string size;
    wait_for([&] { return !(size = evaluate_in(view, kScreenSize)).empty(); }, 10s);
    return size;
  }

  // What kScreenSize answers for a card shown as `preset`'s device shows it, in a view whose
  // window is `view_height` high: the preset's screen, or the PC's column as tall as the view.
  static std::string expected_size(const settings::Preset& preset, const std::string& view_height) {
    if (preset.screen_width == 0) return std::to_string(kPcColumn) + " " + view_height + " " + view_height;
    return std::to_string(preset.screen_width) + " " + std::to_string(preset.screen_height) + " " + view_height;
  }
};

TEST_F(DevicePreviewTest, ATabLaysTheCardScreenOutToItsPresetsScreen) {
  // Two phones, and the PC whose layout stays as it was.
  for (const int number : {1, 3, settings::kPcPresetNumber}) {
    const settings::Preset& preset = settings::kPresets[static_cast<std::size_t>(number - 1)];
    settings::IniFile(options_.settings_file)
        .write(settings::kSettingSection, settings::kPresetKey, std::to_string(number));
    open_window(server_.url("/screen.wml"));
    ASSERT_TRUE(wait_until_loaded(server_.url("/screen.wml"))) << preset.label;
    web::WebView& view = *form_->active_page()->Browser;
    const std::string size = screen_size(view);
    const std::string view_height = size.substr(size.rfind(' ') + 1);
    EXPECT_EQ(size, expected_size(preset, view_height)) << preset.label;
    form_.reset();
  }
}

// Ctrl+Shift+P opens the preview of the page in front: one column for each preset, each of which
// asked the origin for the deck itself, with its preset's User-Agent and the Accept the filter
// gives that user agent (the WML types for every device but the PC), and shows the card on its
// preset's screen.
TEST_F(DevicePreviewTest, ThePreviewShowsTheDeckInEveryPresetWithItsOwnRequests) {
  open_window(server_.url("/screen.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/screen.wml")));
  ASSERT_EQ(requests_for("/screen.wml").size(), 1u);
  send_key(GDK_KEY_P, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  ASSERT_NE(form_->preview(), nullptr);
  PreviewWindow& preview = *form_->preview();
  EXPECT_TRUE(preview.get_visible());
  EXPECT_EQ(preview.get_title(), "设备预览");
  ASSERT_EQ(preview.columns().size(), settings::kPresets.size());

  std::map<std::string, const settings::Preset*> by_agent;
  for (const auto& column : preview.columns()) {
    web::WebView& view = *column->view;
    EXPECT_EQ(view.user_agent(), column->preset.user_agent);
    by_agent[column->preset.user_agent] = &column->preset;
    const std::string size = screen_size(view);
    const std::string view_height = size.substr(size.rfind(' ') + 1);
    EXPECT_EQ(size, expected_size(column->preset, view_height)) << column->preset.label;
  }
  const auto requests = requests_for("/screen.wml");
  ASSERT_EQ(requests.size(), 1u + settings::kPresets.size());
  std::map<std::string, int> asked;
  for (std::size_t i = 1; i < requests.size(); ++i) {
    const std::string agent = requests[i].header("User-Agent");
    ASSERT_TRUE(by_agent.contains(agent)) << agent;
    ++asked[agent];
    const bool asks_for_wml = requests[i].header("Accept").find("text/vnd.wap.wml") != std::string::npos;
    EXPECT_EQ(asks_for_wml, by_agent[agent]->number != settings::kPcPresetNumber)
        << by_agent[agent]->label << ": " << requests[i].header("Accept");
  }
  for (const settings::Preset& preset : settings::kPresets) EXPECT_EQ(asked[preset.user_agent], 1) << preset.label;
}

// A local deck in the preview: every column shows it, and every column shows the new text once the
// file is saved again, as a tab does.
TEST_F(DevicePreviewTest, ALocalDeckReloadsInEveryColumnWhenItsFileChanges) {
  test_support::TempDir folder;
  const std::filesystem::path file = folder.path() / "deck.wml";
  const auto write = [&](const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "<?xml version=\"1.0\"?>\n<wml><card id=\"one\"><p>" << text << "</p></card></wml>\n";
  };
  write("FIRST TEXT");
  open_window("file://" + file.string());
  ASSERT_TRUE(wait_until_loaded("lanyou-deck://" + file.string()));
  form_->activate_action("win.device-preview");
  ASSERT_NE(form_->preview(), nullptr);
  const auto all_show = [&](const std::string& text) {
    for (const auto& column : form_->preview()->columns()) {
      std::string shown;
      const bool found = wait_for(
          [&] {
            shown = evaluate_in(*column->view, "document.body ? document.body.innerText : ''");
            return shown.find(text) != std::string::npos;
          },
          10s);
      if (!found) {
        ADD_FAILURE() << column->preset.label << " shows: " << shown;
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(all_show("FIRST TEXT"));
  write("SECOND TEXT");
  EXPECT_TRUE(all_show("SECOND TEXT"));
}

}  // namespace
}  // namespace lanyou::shell::window_tests
