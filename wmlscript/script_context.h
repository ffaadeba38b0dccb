// A JavaScriptCore context with the WMLScript engine loaded, for the tests, the fuzz target and
// the benchmark, which run the engine in the engine it ships in. Start with ScriptContext.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

typedef struct _JSCContext JSCContext;

namespace lanyou::wmlscript {

// A JavaScript exception that reached the caller: in the engine, always a fault of the engine.
class ScriptException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptContext {
 public:
  // Creates a fresh context and evaluates the engine in it.
  ScriptContext();
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Evaluates code and gives its value as text; throws ScriptException when it throws.
  std::string evaluate(std::string_view code);
  // Sets a global variable to a string (UTF-8) or to a Uint8Array holding the bytes.
  void set_string(const char* name, std::string_view value);
  void set_bytes(const char* name, std::span<const std::uint8_t> bytes);

 private:
  JSCContext* context_;
};

}  // namespace lanyou::wmlscript
