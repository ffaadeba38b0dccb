// The WMLScript engine in a JavaScriptCore context through JavaScriptCore's GLib interface.
// Start with ScriptContext::evaluate.
#include "wmlscript/script_context.h"

#include "wmlscript/engine_script.h"

#include <jsc/jsc.h>

#include <cstring>
#include <memory>

namespace lanyou::wmlscript {
namespace {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(char* text) const { g_free(text); }
};

}  // namespace

// Loading the engine goes through evaluate, so an exception in its script leaves the constructor
// as a ScriptException.
ScriptContext::ScriptContext() : context_(jsc_context_new()) { evaluate(engine_script()); }

ScriptContext::~ScriptContext() { g_object_unref(context_); }

std::string ScriptContext::evaluate(std::string_view code) {
  GObjectPtr<JSCValue> value(jsc_context_evaluate(context_, code.data(), static_cast<gssize>(code.size())));
  // The exception stays pending in the context until it is cleared. Its report is copied into
  // message first, and the clearing keeps the next evaluate from finding this exception again.
  if (JSCException* exception = jsc_context_get_exception(context_)) {
    std::unique_ptr<char, GFree> report(jsc_exception_report(exception));
    std::string message = report ? report.get() : "an exception without a message";
    jsc_context_clear_exception(context_);
    throw ScriptException(message);
  }
  // An undefined value becomes an empty string, whereas a JavaScript null is converted like other
  // values and gives "null".
  if (!value || jsc_value_is_undefined(value.get())) return {};
  std::unique_ptr<char, GFree> text(jsc_value_to_string(value.get()));
  return text ? std::string(text.get()) : std::string();
}

void ScriptContext::set_string(const char* name, std::string_view value) {
  // The length goes along with the bytes, so value needs no terminating NUL and may contain NULs.
  // g_bytes_new copies them, and the temporary GBytes lives until the call has returned.
  GObjectPtr<JSCValue> string(jsc_value_new_string_from_bytes(
      context_,
      std::unique_ptr<GBytes, decltype(&g_bytes_unref)>(g_bytes_new(value.data(), value.size()), g_bytes_unref).get()));
  jsc_context_set_value(context_, name, string.get());
}

void ScriptContext::set_bytes(const char* name, std::span<const std::uint8_t> bytes) {
  GObjectPtr<JSCValue> array(jsc_value_new_typed_array(context_, JSC_TYPED_ARRAY_UINT8, bytes.size()));
  gsize length = 0;
  void* data = jsc_value_typed_array_get_data(array.get(), &length);
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (length > 0) std::memcpy(data, bytes.data(), length);
  jsc_context_set_value(context_, name, array.get());
}

}  // namespace lanyou::wmlscript
