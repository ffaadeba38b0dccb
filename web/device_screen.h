// The screen of the device a view presents (a phone's, a tablet's), which the converted pages'
// style sheet lays the card screen out to. Start with DeviceScreen.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace lanyou::web {

// A screen in CSS pixels; 0 where the device has none (a PC's window, a height that scrolls).
struct DeviceScreen {
  int width = 0;
  int height = 0;
  bool operator==(const DeviceScreen&) const = default;
};

// The user style sheet that hands `screen` to every page of a view as the custom properties
// --lanyou-screen-width and --lanyou-screen-height (only those given), which style/main.css
// reads for the column of converted pages; empty for a screen of neither.
std::string screen_style_sheet(DeviceScreen screen);

// A user content manager of its own for a view of `screen`, carrying screen_style_sheet. The
// caller owns the reference.
WebKitUserContentManager* new_content_for_screen(DeviceScreen screen);

}  // namespace lanyou::web
