// The body cursor: counts down a known length, or walks chunk framing byte by byte.
// Start reading at BodyCursor::take_chunked for the chunk rules.
#include "proxy/proxy_body.h"

#include <algorithm>
#include <limits>

namespace lanyou::proxy {
namespace {

// The -1 for a character that is no hex digit is how take_chunked notices that the size digits
// have ended.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BodyCursor::BodyCursor(BodyFraming framing) : framing_(framing) {
  switch (framing.kind) {
    case BodyFraming::Kind::none: state_ = State::done; break;
    case BodyFraming::Kind::length:
      // An empty body is complete before a byte arrives, so done() holds without any call to
      // take().
      state_ = framing.length == 0 ? State::done : State::raw;
      left_ = framing.length;
      break;
    case BodyFraming::Kind::until_close:
      state_ = State::raw;
      // The maximum stands for "no limit": take() never lowers it for this framing, so it accepts
      // whatever data comes.
      left_ = std::numeric_limits<std::uint64_t>::max();
      break;
    case BodyFraming::Kind::chunked: state_ = State::size; break;
  }
}

std::uint64_t BodyCursor::remaining_length() const {
  // The framing is checked because left_ means other things elsewhere: the current chunk's rest,
  // or the maximum of a body that ends at close.
  return framing_.kind == BodyFraming::Kind::length && state_ == State::raw ? left_ : 0;
}

void BodyCursor::advance(std::uint64_t count) {
  if (framing_.kind != BodyFraming::Kind::length || state_ != State::raw) return;
  // Without this clamp a count above left_ would wrap the unsigned subtraction and the body would
  // never end.
  count = std::min(count, left_);
  left_ -= count;
  content_size_ += count;
  if (left_ == 0) state_ = State::done;
}

std::size_t BodyCursor::take(std::string_view data, std::string* decoded) {
  if (state_ == State::done || state_ == State::failed) return 0;
  if (framing_.kind == BodyFraming::Kind::chunked) return take_chunked(data, decoded);
  // With 5 bytes left and 8 given, 5 are taken and the state becomes done; the other 3 stay with
  // the caller.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, data.size()));
  if (decoded) decoded->append(data.data(), n);
  content_size_ += n;
  if (framing_.kind == BodyFraming::Kind::length) {
    left_ -= n;
    if (left_ == 0) state_ = State::done;
  }
  return n;
}

// The state lives in the members, so the input may be split between any two bytes.
// "5\r\nhello\r\n0\r\n\r\n" returns 15 in total with a content size of 5. On malformed input the
// count stops before the offending byte.
std::size_t BodyCursor::take_chunked(std::string_view data, std::string* decoded) {
  std::size_t i = 0;
  while (i < data.size() && state_ != State::done && state_ != State::failed) {
    const char c = data[i];
    switch (state_) {
      case State::size:
        if (int digit = hex_value(c); digit >= 0) {
          // Above this bound, multiplying by 16 would lose the top bits. Sixteen digits "f" still
          // fit; a seventeenth fails.
          if (left_ > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            state_ = State::failed;
            return i;
          }
          left_ = left_ * 16 + static_cast<unsigned>(digit);
          ++size_digits_;
        } else if (size_digits_ > 0 && (c == ';' || c == ' ' || c == '\t')) {
          state_ = State::extension;
        } else if (size_digits_ > 0 && c == '\r') {
          // At least one digit is required, or a bare line end would read as size 0, the last
          // chunk.
          state_ = State::size_lf;
        } else {
          state_ = State::failed;
          return i;
        }
        ++i;
        break;
      case State::extension:
        if (c == '\r') state_ = State::size_lf;
        ++i;
        break;
      case State::size_lf:
        if (c != '\n') {
          state_ = State::failed;
          return i;
        }
        // Size 0 marks the last chunk, after which only trailer fields and an empty line follow.
        state_ = left_ == 0 ? State::trailer_start : State::data;
        ++i;
        break;
      case State::data: {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, data.size() - i));
        if (decoded) decoded->append(data.data() + i, n);
        content_size_ += n;
        left_ -= n;
        i += n;
        if (left_ == 0) state_ = State::data_cr;
        break;
      }
      case State::data_cr:
      case State::data_lf:
        if (c != (state_ == State::data_cr ? '\r' : '\n')) {
          state_ = State::failed;
          return i;
        }
        // left_ is already 0 here, so the next size line accumulates from zero; only the digit
        // count needs resetting.
        if (state_ == State::data_lf) size_digits_ = 0;
        state_ = state_ == State::data_cr ? State::data_lf : State::size;
        ++i;
        break;
      case State::trailer_start:
        // A carriage return at the start of a line means the empty line that ends the body;
        // anything else begins a trailer field, which is skipped.
        state_ = c == '\r' ? State::final_lf : State::trailer;
        ++i;
        break;
      case State::trailer:
        if (c == '\r') state_ = State::trailer_lf;
        ++i;
        break;
      case State::trailer_lf:
      case State::final_lf:
        if (c != '\n') {
          state_ = State::failed;
          return i;
        }
        state_ = state_ == State::final_lf ? State::done : State::trailer_start;
        ++i;
        break;
      default: return i;
    }
  }
  return i;
}

}  // namespace lanyou::proxy
