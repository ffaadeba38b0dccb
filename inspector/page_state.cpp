// The runtime's answers, read with json-glib, and the scripts that ask for them.
#include "inspector/page_state.h"

#include "inspector/deck_source.h"

#include <json-glib/json-glib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace lanyou::inspector {
namespace {

// Deleter for the parser's unique_ptr: it gives back the one reference json_parser_new returned,
// so each return path of with_root_object frees the parser.
struct ParserUnref {
  void operator()(JsonParser* parser) const { g_object_unref(parser); }
};

// The root object of `json`, read into `read` while the parser lives; false when it is none.
template <typename Read>
bool with_root_object(std::string_view json, Read read) {
  // The parser owns the node tree, so `read` must copy out what it keeps; pointers into the tree
  // die when this function returns.
  std::unique_ptr<JsonParser, ParserUnref> parser(json_parser_new());
  if (!json_parser_load_from_data(parser.get(), json.data(), static_cast<gssize>(json.size()), nullptr)) return false;
  JsonNode* root = json_parser_get_root(parser.get());
  // The text "null", which the scripts below give on a page without the runtime, parses well but
  // has no object at its root, so it ends here with the same false as malformed text.
  if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) return false;
  read(json_node_get_object(root));
  return true;
}

JsonObject* object_member(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  return node != nullptr && JSON_NODE_HOLDS_OBJECT(node) ? json_node_get_object(node) : nullptr;
}

// A missing member, a JSON null and a value of another type all give the empty string, so callers
// can't tell them from an empty text.
std::string text_member(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  if (node == nullptr || json_node_get_value_type(node) != G_TYPE_STRING) return {};
  return json_node_get_string(node);
}

// json-glib keeps 12 as an integer and 12.5 as a double, so both types are accepted. A missing
// member, a string or a boolean gives `fallback`, which lets a caller mark "not given" with a
// value of its own.
double number_member(JsonObject* object, const char* name, double fallback = 0) {
  JsonNode* node = json_object_get_member(object, name);
  if (node == nullptr || !JSON_NODE_HOLDS_VALUE(node)) return fallback;
  const GType type = json_node_get_value_type(node);
  if (type == G_TYPE_INT64) return static_cast<double>(json_node_get_int(node));
  if (type == G_TYPE_DOUBLE) return json_node_get_double(node);
  return fallback;
}

// Only a JSON true counts: 1 or "true" reads as false, as does a missing member.
bool flag_member(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  return node != nullptr && JSON_NODE_HOLDS_VALUE(node) && json_node_get_value_type(node) == G_TYPE_BOOLEAN &&
         json_node_get_boolean(node);
}

// Calls `each` with every object of the array member `name`.
template <typename Each>
void each_object(JsonObject* object, const char* name, Each each) {
  // A missing member or one that is no array acts as an empty array. Elements that are not objects
  // are skipped, so the entries a caller collects can be fewer than the array's elements, though
  // their order holds.
  JsonNode* node = json_object_get_member(object, name);
  if (node == nullptr || !JSON_NODE_HOLDS_ARRAY(node)) return;
  JsonArray* array = json_node_get_array(node);
  for (guint i = 0; i < json_array_get_length(array); ++i) {
    JsonNode* item = json_array_get_element(array, i);
    if (JSON_NODE_HOLDS_OBJECT(item)) each(json_node_get_object(item));
  }
}

// Writes `text` as a JavaScript literal with its quotes, so that a quote, backslash or line break
// in a value can't end the literal early and change the script around it.
std::string js_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, the bytes of a UTF-8 character beyond ASCII are negative and would
    // pass for control characters below; as unsigned they are 0x80 or more and are copied
    // unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  // U+2028 and U+2029 end a line in older engines' string literals; the runtime is newer.
  return quoted + "\"";
}

}  // namespace

const char* const kPageStateScript =
    "(function () { var w = window.lanyouWml; return w && typeof w.inspect === 'function' ? w.inspect() : 'null'; })()";

// Needs both objects, because the bridge is asked for the log of this page's runtime, passed as
// `w`.
const char* const kScriptLogScript =
    "(function () { var e = window.LanyouWmlScript; var w = window.lanyouWml;"
    " return e && typeof e.inspect === 'function' && w ? e.inspect(w) : 'null'; })()";

// The page redraws through refresh() only when setVar accepted the variable. The comma expression
// discards what refresh() returns, so the script's value is true after an accepted change and
// false after a refused one or without the runtime.
std::string set_variable_script(std::string_view name, std::string_view value) {
  return "(function () { var w = window.lanyouWml; return !!(w && w.setVar(" + js_string(name) + ", " +
         js_string(value) + ") && (w.refresh(), true)); })()";
}

std::string timer_script(std::string_view action) {
  return "(function () { var w = window.lanyouWml; return !!(w && typeof w.timer === 'function' && w.timer(" +
         js_string(action) + ")); })()";
}

std::string disassembly_script(std::string_view url) {
  return "(function () { var e = window.LanyouWmlScript; var w = window.lanyouWml;"
         " return e && typeof e.unitListing === 'function' && w ? e.unitListing(w, " +
         js_string(url) + ") : 'null'; })()";
}

// An answer that carries an error is still an answer: it comes back with `error` filled, and
// listing_text shows it. Only text without a root object gives nullopt.
std::optional<Disassembly> parse_disassembly(std::string_view json) {
  Disassembly disassembly;
  const bool read = with_root_object(json, [&](JsonObject* root) {
    disassembly.error = text_member(root, "error");
    disassembly.source = text_member(root, "source");
    each_object(root, "functions", [&](JsonObject* function) {
      DisassembledFunction entry{static_cast<int>(number_member(function, "index")),
                                 text_member(function, "name"),
                                 static_cast<int>(number_member(function, "params")),
                                 static_cast<int>(number_member(function, "locals")),
                                 {}};
      each_object(function, "instructions", [&](JsonObject* instruction) {
        // A missing line becomes 0, which listing_text takes as unknown and prints no source for.
        entry.instructions.push_back({static_cast<int>(number_member(instruction, "offset")),
                                      text_member(instruction, "text"),
                                      static_cast<int>(number_member(instruction, "line"))});
      });
      disassembly.functions.push_back(std::move(entry));
    });
  });
  if (!read) return std::nullopt;
  return disassembly;
}

std::string listing_text(const Disassembly& disassembly) {
  const std::vector<std::string> lines = split_lines(disassembly.source);
  auto numbered = [&](int line) {
    char number[16];
    std::snprintf(number, sizeof number, "%4d  ", line);
    return std::string(number) + (line >= 1 && line <= static_cast<int>(lines.size()) ? lines[line - 1] : "") + "\n";
  };
  std::string out;
  if (!disassembly.error.empty()) {
    // A unit that does not compile: the reason, then its source.
    out = "（无法反汇编：" + disassembly.error + "）\n";
    // The test of `source` keeps an empty source from printing a numbered blank line, whatever
    // split_lines returns for it.
    for (std::size_t i = 0; i < lines.size() && !disassembly.source.empty(); ++i)
      out += numbered(static_cast<int>(i) + 1);
    return out;
  }
  // Each source line once, before the first instruction compiled from it, with the lines before
  // it that compiled to nothing (a function's first line, comments); functions in source order.
  int shown = 0;
  for (const DisassembledFunction& function : disassembly.functions) {
    out += "函数 #" + std::to_string(function.index) + " " + (function.name.empty() ? "（内部）" : function.name) +
           "：" + std::to_string(function.params) + " 个参数，" + std::to_string(function.locals) + " 个局部变量\n";
    for (const DisassembledInstruction& instruction : function.instructions) {
      for (; shown < instruction.line; ++shown) out += numbered(shown + 1);
      char offset[16];
      std::snprintf(offset, sizeof offset, "        %04d  ", instruction.offset);
      out += offset + instruction.text + "\n";
    }
    out += "\n";
  }
  return out;
}

// Members that the answer lacks keep the defaults of PageState, so a partial answer still gives a
// state; nullopt means that there was no object to read.
std::optional<PageState> parse_page_state(std::string_view json) {
  PageState state;
  const bool read = with_root_object(json, [&](JsonObject* root) {
    each_object(root, "variables", [&](JsonObject* variable) {
      state.variables.push_back({text_member(variable, "name"), text_member(variable, "value")});
    });
    if (JsonObject* history = object_member(root, "history")) {
      state.history_depth = static_cast<int>(number_member(history, "depth"));
      state.referrer = text_member(history, "referrer");
    }
    // The object's presence sets the flag, not its content, so a card without an id still differs
    // from no card. The timer below follows the same rule.
    if (JsonObject* card = object_member(root, "card")) {
      state.has_card = true;
      state.card_id = text_member(card, "id");
      state.card_title = text_member(card, "title");
    }
    if (JsonObject* timer = object_member(root, "timer")) {
      state.has_timer = true;
      state.timer_name = text_member(timer, "name");
      state.timer_left_ms = number_member(timer, "leftMs");
      state.timer_paused = flag_member(timer, "paused");
    }
  });
  if (!read) return std::nullopt;
  return state;
}

std::optional<ScriptLog> parse_script_log(std::string_view json) {
  ScriptLog log;
  const bool read = with_root_object(json, [&](JsonObject* root) {
    each_object(root, "units", [&](JsonObject* unit) {
      log.units.push_back({text_member(unit, "url"), static_cast<int>(number_member(unit, "status")),
                           text_member(unit, "contentType"), static_cast<long>(number_member(unit, "size"))});
    });
    each_object(root, "calls", [&](JsonObject* call) {
      ScriptCall entry{text_member(call, "library"), text_member(call, "name"), {}};
      // The arguments are plain strings, which each_object would skip, so the array is walked
      // here.
      JsonNode* args = json_object_get_member(call, "args");
      if (args != nullptr && JSON_NODE_HOLDS_ARRAY(args)) {
        JsonArray* array = json_node_get_array(args);
        for (guint i = 0; i < json_array_get_length(array); ++i) {
          // A null element yields a null pointer, which std::string can't take. It is kept as an
          // empty argument so that those after it stay in their places.
          const char* text = json_array_get_string_element(array, i);
          entry.args.emplace_back(text ? text : "");
        }
      }
      log.calls.push_back(std::move(entry));
    });
    each_object(root, "errors", [&](JsonObject* error) {
      // The fallback is -1 because 0 is a real function index and a real offset: an error without
      // an offset must not seem to lie at a function's first instruction.
      log.errors.push_back({text_member(error, "unit"), text_member(error, "function"),
                            static_cast<int>(number_member(error, "functionIndex", -1)),
                            static_cast<int>(number_member(error, "offset", -1)),
                            static_cast<int>(number_member(error, "line", -1)), text_member(error, "message")});
    });
  });
  if (!read) return std::nullopt;
  return log;
}

}  // namespace lanyou::inspector
