// The WMLScript engine as the page receives it: one JavaScript text that defines the global
// LanyouWmlScript object. Start with engine_script.js in the build's generated folder, or with
// main.js and engine.js beside this header.
#pragma once

#include <string_view>

namespace lanyou::wmlscript {

// The engine's script, to be evaluated once in the page (or in a JavaScriptCore context) before
// the WML runtime calls LanyouWmlScript.run. Pure ASCII, with no closing script tag.
std::string_view engine_script();

}  // namespace lanyou::wmlscript
