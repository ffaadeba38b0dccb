// The per-view style sheet of a device's screen.
#include "web/device_screen.h"

namespace lanyou::web {

std::string screen_style_sheet(DeviceScreen screen) {
  std::string properties;
  if (screen.width > 0)
    properties += "--lanyou-screen-width: " + std::to_string(screen.width) + "px; ";
  if (screen.height > 0)
    properties += "--lanyou-screen-height: " + std::to_string(screen.height) + "px; ";
  return properties.empty() ? std::string() : ":root { " + properties + "}";
}

WebKitUserContentManager* new_content_for_screen(DeviceScreen screen) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string sheet = screen_style_sheet(screen);
  if (sheet.empty()) return content;
  // A user sheet: the page's own rules win over it, and it sets nothing but the two properties,
  // which only the browser's own style sheet reads.
  WebKitUserStyleSheet* style =
      webkit_user_style_sheet_new(sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, style);
  webkit_user_style_sheet_unref(style);
  return content;
}

}  // namespace lanyou::web
