// Follows one HTTP message body through its raw bytes, so the proxy can relay a body unchanged
// and still know where it ends. Start with BodyCursor::take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "proxy/proxy_http.h"

namespace lanyou::proxy {

class BodyCursor {
 public:
  explicit BodyCursor(BodyFraming framing);

  // Of `data`, the leading bytes that belong to this body: all of them until the end is found,
  // and none after it (they belong to the next message). With `decoded` given, the body's
  // content without chunk framing is appended to it.
  std::size_t take(std::string_view data, std::string* decoded = nullptr);

  // Counts `count` bytes of a length body that were moved without passing through take().
  void advance(std::uint64_t count);

  // The body is complete. A body that ends at the connection's close is never complete here.
  bool done() const { return state_ == State::done; }
  // The chunk framing is malformed; nothing more is taken.
  bool failed() const { return state_ == State::failed; }
  bool ends_at_close() const { return framing_.kind == BodyFraming::Kind::until_close; }
  // Raw bytes still expected for a body of known length (0 for other framings).
  std::uint64_t remaining_length() const;
  // Content bytes seen so far, chunk framing not counted.
  std::uint64_t content_size() const { return content_size_; }

 private:
  enum class State {
    raw,
    size,
    extension,
    size_lf,
    data,
    data_cr,
    data_lf,
    trailer_start,
    trailer,
    trailer_lf,
    final_lf,
    done,
    failed
  };

  std::size_t take_chunked(std::string_view data, std::string* decoded);

  BodyFraming framing_;
  State state_;
  std::uint64_t left_ = 0;  // raw bytes of a length body, or data bytes of the current chunk
  int size_digits_ = 0;
  std::uint64_t content_size_ = 0;
};

}  // namespace lanyou::proxy
