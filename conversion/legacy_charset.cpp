// legacy_charset: a look of our own at the bytes first, so that Chinese pages never depend on the
// detector (uchardet takes short Chinese texts for windows-1252), then uchardet, whose answer
// counts only for the scripts that are not CJK.
#include "conversion/legacy_charset.h"

#include "conversion/text_ops.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>

namespace lanyou::conversion {
namespace {

// A GBK trail byte: 0x40 to 0xFE without 0x7F.
bool is_gbk_trail_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// The non-ASCII bytes read as GBK: characters of GB2312's two-byte area (both bytes from 0xA1 to
// 0xFE), where every common Chinese character lies, and everything else (other pairs, bytes
// that start no pair).
struct GbkShape {
  std::size_t common = 0;
  std::size_t other = 0;

  // All of them common, or four in five (a rare character or a stray byte in a Chinese page).
  // A letter of a Latin charset followed by an ASCII letter or a blank makes no common pair, so
  // Latin pages fail this; Cyrillic pages, whose letters all lie from 0xC0 up, mostly pass.
  bool looks_chinese() const { return other == 0 || common >= 4 * other; }
  std::size_t non_ascii_bytes() const { return 2 * common + other; }
};

GbkShape gbk_shape(std::string_view text) {
  GbkShape shape;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) continue;
    if (byte == 0x80 || byte == 0xFF || at + 1 == text.size() ||
        !is_gbk_trail_byte(static_cast<unsigned char>(text[at + 1]))) {
      ++shape.other;
      continue;
    }
    const auto trail = static_cast<unsigned char>(text[++at]);
    if (byte >= 0xA1 && trail >= 0xA1) {
      ++shape.common;
    } else {
      ++shape.other;
    }
  }
  return shape;
}

constexpr std::array<std::string_view, 3> kLatin = {"WINDOWS-1252", "ISO-8859-1", "ISO-8859-15"};
constexpr std::array<std::string_view, 6> kCyrillic = {"WINDOWS-1251", "KOI8-R",     "KOI8-U",
                                                       "IBM866",       "ISO-8859-5", "MAC-CYRILLIC"};
// Below this many non-ASCII bytes uchardet takes some Chinese texts for KOI8-R; from it on, in
// any stretch of the corpus's Chinese pages, never.
constexpr std::size_t kCyrillicEvidence = 32;
constexpr std::size_t kDetectorInput = 64u * 1024u;

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

struct DetectorRelease {
  void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

std::string detected_charset(std::string_view text) {
  std::unique_ptr<uchardet, DetectorRelease> detector(uchardet_new());
  if (!detector || uchardet_handle_data(detector.get(), text.data(), text.size()) != 0) return {};
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  return name != nullptr ? ascii_upper(name) : std::string();
}

}  // namespace

std::string legacy_charset(std::string_view text) {
  constexpr const char* kChinese = "gb2312";
  const GbkShape shape = gbk_shape(text);
  if (shape.non_ascii_bytes() == 0) return kChinese;
  const bool chinese = shape.looks_chinese();
  if (chinese && shape.non_ascii_bytes() < kCyrillicEvidence) return kChinese;
  // The detector is sure long before the end of a long page.
  const std::string detected = detected_charset(text.substr(0, kDetectorInput));
  if (is_one_of(detected, kLatin) && !chinese) return detected;
  if (is_one_of(detected, kCyrillic)) return detected;
  return kChinese;
}

}  // namespace lanyou::conversion
