// The WMLScript engine's embedded JavaScript text. Start with engine_script.h.
#include "wmlscript/engine_script.h"

#include "wmlscript/engine_script_text.h"

namespace lanyou::wmlscript {

std::string_view engine_script() { return kEngineScriptText; }

}  // namespace lanyou::wmlscript
