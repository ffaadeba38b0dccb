// The PCRE2 wrapper that the converter and routing share: byte mode, the flag letters i, s and
// U, every search run as "not empty" under a match limit. Start with Regex (a compiled pattern, shareable)
// and Matcher (the per-call state that searches and replaces with it).
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include "text/replace_spans.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::text {

// The most capture groups a pattern may have (group 0 not counted).
inline constexpr std::size_t kMaxGroups = 15;
// A search that needs more backtracking steps than this from one starting point gives up, and
// a search that gives up counts as finding nothing.
inline constexpr std::uint32_t kMatchLimit = 10'000'000;

// One compiled pattern. Flags are letters: i (ignore ASCII letter case), s (dot matches line
// breaks), U (quantifiers lazy, and greedy when followed by "?"). Any of CR, LF, CR LF, VT, FF
// and the byte 0x85 ends a line. Immutable once built, so one Regex serves every thread.
class Regex {
 public:
  // Throws std::invalid_argument naming the error and its offset when the pattern is wrong.
  Regex(std::string_view pattern, std::string_view flags);

  const pcre2_code* code() const { return code_.get(); }
  // False when the JIT could not compile the pattern; it then runs in the interpreter.
  bool jit_compiled() const { return jit_compiled_; }
  std::string_view pattern() const { return pattern_; }

 private:
  struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  std::string pattern_;
  std::unique_ptr<pcre2_code, CodeFree> code_;
  bool jit_compiled_ = false;
};

// One match: where it and its groups lie in the subject it was found in. It refers to that
// subject, which must outlive it.
class Match {
 public:
  Match(std::string_view subject, const PCRE2_SIZE* ovector, std::size_t pairs);

  std::size_t begin() const { return offsets_[0]; }
  std::size_t end() const { return offsets_[1]; }
  // The bytes of group n (0 is the whole match); empty for a group that took no part.
  std::string_view group(std::size_t n) const;

 private:
  std::string_view subject_;
  // Only the first 2 * pairs_ entries are set; the rest are never read.
  std::array<std::size_t, 2 * (kMaxGroups + 1)> offsets_;
  std::size_t pairs_ = 0;
};

// The state of one caller's searches: match data of its own, so each conversion (each thread)
// has one. Not to be shared between threads.
class Matcher {
 public:
  // use_jit = false runs every search in PCRE2's interpreter (for comparing the two).
  explicit Matcher(bool use_jit = true);

  // The first match in the subject.
  std::optional<Match> first(const Regex& regex, std::string_view subject);
  // The first match that starts at or after `from`; none when from lies beyond the subject.
  std::optional<Match> search(const Regex& regex, std::string_view subject, std::size_t from);
  // The match after `previous`: the search resumes where previous ended.
  std::optional<Match> next(const Regex& regex, std::string_view subject, const Match& previous) {
    return search(regex, subject, previous.end());
  }
  // Every match, left to right, replaced by `replacement` taken literally. The search goes on
  // after each match in the original text, so replaced text is never searched again. The subject
  // is edited in its own memory where it can be, so `replacement` must not point into it; a
  // subject without a match comes back as it is, without a copy.
  // `from` is where the search starts: a caller that has already found the first match passes
  // its begin(), so the text before it is not searched a second time.
  std::string replace_all(const Regex& regex, std::string subject, std::string_view replacement, std::size_t from = 0);

 private:
  struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  std::unique_ptr<pcre2_match_data, MatchDataFree> data_;
  bool use_jit_;
  // The begin and end of each match that replace_all replaces, kept to reuse the memory.
  std::vector<Span> spans_;
};

}  // namespace lanyou::text
