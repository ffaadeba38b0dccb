// The PCRE2 wrapper behind the converter and routing: compiling with the flag letters, searching with
// "not empty" and the match limit, and replacing in one pass. Start with Matcher::search.
#include "text/regex.h"

#include "text/replace_spans.h"

#include <stdexcept>

namespace lanyou::text {
namespace {

struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

uint32_t options_from_flags(std::string_view flags) {
  uint32_t options = 0;
  for (char letter : flags) {
    switch (letter) {
      case 'i': options |= PCRE2_CASELESS; break;
      case 's': options |= PCRE2_DOTALL; break;
      case 'U': options |= PCRE2_UNGREEDY; break;
      default: throw std::invalid_argument("unknown pattern flag '" + std::string(1, letter) + "'");
    }
  }
  return options;
}

// The match context only carries the match limit; it is never changed after it is made, which
// is what lets every thread use it at once.
const pcre2_match_context* shared_match_context() {
  static const std::unique_ptr<pcre2_match_context, MatchContextFree> context = [] {
    std::unique_ptr<pcre2_match_context, MatchContextFree> made(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(made.get(), kMatchLimit);
    return made;
  }();
  return context.get();
}

}  // namespace

Regex::Regex(std::string_view pattern, std::string_view flags) : pattern_(pattern) {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(pcre2_compile_context_create(nullptr));
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options_from_flags(flags),
                            &error, &offset, context.get()));
  if (!code_) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::invalid_argument("pattern \"" + pattern_ + "\" at offset " + std::to_string(offset) + ": " +
                                reinterpret_cast<const char*>(message));
  }
  uint32_t groups = 0;
  pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  if (groups > kMaxGroups) throw std::invalid_argument("pattern \"" + pattern_ + "\" has too many groups");
  // Compiling for the JIT may fail on some systems; matching then falls back to the interpreter.
  jit_compiled_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
}

Match::Match(std::string_view subject, const PCRE2_SIZE* ovector, std::size_t pairs)
    : subject_(subject), pairs_(pairs) {
  for (std::size_t i = 0; i < 2 * pairs; ++i) offsets_[i] = ovector[i];
}

std::string_view Match::group(std::size_t n) const {
  if (n >= pairs_ || offsets_[2 * n] == PCRE2_UNSET) return {};
  return subject_.substr(offsets_[2 * n], offsets_[2 * n + 1] - offsets_[2 * n]);
}

Matcher::Matcher(bool use_jit) : data_(pcre2_match_data_create(kMaxGroups + 1, nullptr)), use_jit_(use_jit) {
  if (!data_) throw std::bad_alloc();
}

std::optional<Match> Matcher::search(const Regex& regex, std::string_view subject, std::size_t from) {
  if (from > subject.size()) return std::nullopt;
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  uint32_t options = PCRE2_NOTEMPTY | (use_jit_ ? 0 : PCRE2_NO_JIT);
  auto* context = const_cast<pcre2_match_context*>(shared_match_context());
  // A pattern the JIT compiled goes straight to its machine code: the subject is a string of
  // bytes, so the checks pcre2_match makes first have nothing to find, and a page is searched
  // some twenty times.
  int result = use_jit_ && regex.jit_compiled()
                   ? pcre2_jit_match(regex.code(), bytes, subject.size(), from, options, data_.get(), context)
                   : pcre2_match(regex.code(), bytes, subject.size(), from, options, data_.get(), context);
  // The JIT runs on a small machine stack; a pattern that needs more runs in the interpreter,
  // which gives the same answer.
  if (result == PCRE2_ERROR_JIT_STACKLIMIT) {
    result = pcre2_match(regex.code(), bytes, subject.size(), from, options | PCRE2_NO_JIT, data_.get(), context);
  }
  // No match, the match limit, and every other engine error alike mean "not found".
  if (result <= 0) return std::nullopt;
  // Built in place: a match is copied out of every search, and most searches of a page find one.
  return std::optional<Match>(std::in_place, subject, pcre2_get_ovector_pointer(data_.get()),
                              static_cast<std::size_t>(result));
}

std::optional<Match> Matcher::first(const Regex& regex, std::string_view subject) { return search(regex, subject, 0); }

std::string Matcher::replace_all(const Regex& regex, std::string subject, std::string_view replacement,
                                 std::size_t from) {
  // Every match is found first, in the text as it stands; the text is then edited in one go.
  spans_.clear();
  const std::string_view text = subject;
  for (auto match = search(regex, text, from); match; match = next(regex, text, *match)) {
    // A match that already reads like its replacement stays where it is.
    if (match->group(0) == replacement) continue;
    spans_.emplace_back(match->begin(), match->end());
  }
  if (spans_.empty()) return subject;
  return replace_spans(std::move(subject), spans_, replacement);
}

}  // namespace lanyou::text
