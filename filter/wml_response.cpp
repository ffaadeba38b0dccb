// The media-type tests, body decoding and header rewriting of the filtering proxy.
// Start with media_type_of, which every type test goes through.
#include "filter/wml_response.h"

#include "text/ascii_text.h"
#include "text/html_escape.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <vector>

namespace lanyou::filter {
namespace {

namespace http = boost::beast::http;
using text::equals_ignoring_ascii_case;

// Bodies are decoded in layers: codings_of parses the Content-Encoding list, undo_codings walks it
// from the last entry to the first, and undo_coding hands each layer to zlib or Brotli. A layer
// that fails or outgrows max_size yields nullopt, which ends the chain and reaches the caller. The
// media-type tests compare the bare type without regard to letter case. When a body is replaced,
// make_replaced_header erases the fields that described the old bytes before it writes the new
// type and length.
constexpr std::string_view kWmlType = "text/vnd.wap.wml";
constexpr std::string_view kWmlcType = "application/vnd.wap.wmlc";
constexpr std::string_view kWapXhtmlType = "application/vnd.wap.xhtml+xml";
constexpr std::string_view kXhtmlType = "application/xhtml+xml";
constexpr std::string_view kWbmpType = "image/vnd.wap.wbmp";

// The "type/subtype" part of a Content-Type value, without parameters and surrounding blanks.
std::string_view media_type_of(std::string_view content_type) {
  // With no semicolon, find gives npos and substr takes the whole value. Letter case is left as it
  // came, so callers must compare without regard to it.
  return text::trim_spaces_and_tabs(content_type.substr(0, content_type.find(';')));
}

enum class Coding { identity, gzip, deflate, brotli, unknown };

Coding coding_of(std::string_view token) {
  // An empty token counts as identity, so a response without Content-Encoding, or a list with a
  // stray comma such as "gzip,", is still accepted.
  if (token.empty() || equals_ignoring_ascii_case(token, "identity")) return Coding::identity;
  if (equals_ignoring_ascii_case(token, "gzip") || equals_ignoring_ascii_case(token, "x-gzip")) return Coding::gzip;
  if (equals_ignoring_ascii_case(token, "deflate")) return Coding::deflate;
  if (equals_ignoring_ascii_case(token, "br")) return Coding::brotli;
  return Coding::unknown;
}

struct InflateEnd {
  void operator()(z_stream* stream) const {
    // zlib's own state is released first, while the struct that points to it still exists.
    inflateEnd(stream);
    delete stream;
  }
};
using InflateStream = std::unique_ptr<z_stream, InflateEnd>;

InflateStream make_inflate(int window_bits) {
  // The braces zero the struct, which makes zlib use its default allocator and start with no
  // input.
  auto* stream = new z_stream{};
  if (inflateInit2(stream, window_bits) != Z_OK) {
    // A failed init leaves no zlib state to end, so the struct is deleted directly and never
    // reaches InflateEnd.
    delete stream;
    return nullptr;
  }
  return InflateStream(stream);
}

// Inflates one body with the given zlib window setting. Gzip bodies may hold several members
// one after another; each is decoded in turn.
std::optional<std::string> inflate_body(std::string_view input, int window_bits, std::size_t max_size) {
  InflateStream stream = make_inflate(window_bits);
  if (!stream) return std::nullopt;
  std::string output;
  std::array<unsigned char, 64 * 1024> chunk;
  // zlib's input pointer is not const by default, but inflate only reads through it.
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream->avail_in = static_cast<uInt>(input.size());
  for (;;) {
    // The whole chunk is offered again on each pass, so the bytes produced are this pass's alone.
    stream->next_out = chunk.data();
    stream->avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(stream.get(), Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream->avail_out;
    // The limit is tested before appending, so output never exceeds it. With a limit of 100000, a
    // first full chunk of 65536 bytes passes and a second, making 131072, ends the decoding.
    if (output.size() + produced > max_size) return std::nullopt;
    output.append(reinterpret_cast<const char*>(chunk.data()), produced);
    if (rc == Z_STREAM_END) {
      if (stream->avail_in == 0) return output;
      // Input is left, so another member must follow. The reset keeps the window setting and the
      // input position; leftover bytes that do not form a complete stream make the whole body
      // fail.
      if (inflateReset(stream.get()) != Z_OK) return std::nullopt;
      continue;
    }
    // Z_BUF_ERROR with input used up means the data ended before the stream did.
    if (rc != Z_OK) return std::nullopt;
    // Used-up input alone is not the end, since zlib may still hold output for another pass; only
    // a pass that also produces nothing shows that the stream was cut short.
    if (stream->avail_in == 0 && produced == 0) return std::nullopt;
  }
}

struct BrotliFree {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

std::optional<std::string> unbrotli_body(std::string_view input, std::size_t max_size) {
  // The null arguments select Brotli's default allocator.
  std::unique_ptr<BrotliDecoderState, BrotliFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string output;
  std::array<std::uint8_t, 64 * 1024> chunk;
  auto next_in = reinterpret_cast<const std::uint8_t*>(input.data());
  std::size_t available_in = input.size();
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    const std::size_t produced = chunk.size() - available_out;
    if (output.size() + produced > max_size) return std::nullopt;
    output.append(reinterpret_cast<const char*>(chunk.data()), produced);
    // Unlike the zlib loop, this one takes a single stream, so bytes left after its end reject the
    // body.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(output) : std::nullopt;
    // Wanting more input when all of it is used up means the data ended before the stream did.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

std::optional<std::string> undo_coding(Coding coding, std::string_view body, std::size_t max_size) {
  switch (coding) {
    case Coding::identity:
      if (body.size() > max_size) return std::nullopt;
      return std::string(body);
    // In zlib's window setting, 15 is the largest window, adding 16 asks for a gzip wrapper, and a
    // negative value means a bare deflate stream.
    case Coding::gzip: return inflate_body(body, 15 + 16, max_size);
    case Coding::deflate:
      // "deflate" should carry a zlib header, but many servers send the bare deflate stream.
      if (auto wrapped = inflate_body(body, 15, max_size)) return wrapped;
      // The first attempt only viewed the body, so this one starts again from its first byte with
      // a fresh stream.
      return inflate_body(body, -15, max_size);
    case Coding::brotli: return unbrotli_body(body, max_size);
    case Coding::unknown: break;
  }
  return std::nullopt;
}

// Only letters, digits and four punctuation marks pass, so a charset name cannot bring a blank,
// semicolon, quote or line break into the Content-Type that announces it.
bool is_charset_name(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
  });
}

}  // namespace

bool is_wml_media_type(std::string_view content_type) {
  return equals_ignoring_ascii_case(media_type_of(content_type), kWmlType);
}

bool is_wmlc_media_type(std::string_view content_type) {
  return equals_ignoring_ascii_case(media_type_of(content_type), kWmlcType);
}

std::string charset_parameter(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    content_type.remove_prefix(semicolon + 1);
    // The next semicolon is found before any continue, so a skipped parameter still moves the loop
    // on. For "text/vnd.wap.wml; level=1; Charset=gb2312", the first round skips level and the
    // second, where find gives npos, takes the rest and returns "gb2312".
    semicolon = content_type.find(';');
    const std::string_view parameter = text::trim_spaces_and_tabs(content_type.substr(0, semicolon));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (!equals_ignoring_ascii_case(text::trim_spaces_and_tabs(parameter.substr(0, equals)), "charset")) continue;
    std::string_view value = text::trim_spaces_and_tabs(parameter.substr(equals + 1));
    // A lone quote is both front and back of its value, so the length test keeps it from being
    // taken for a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::string wbxml_error_page(std::string_view reason) {
  constexpr std::string_view kHeadline = "无法解码此 WBXML 页面";
  // The reason goes into the page as text, so its markup characters must be escaped; the headline
  // is fixed and needs none.
  const std::string escaped = text::html_escaped(reason);
  return "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>" + std::string(kHeadline) +
         "</title></head>\n<body><h1>" + std::string(kHeadline) + "</h1>\n<p>" + escaped + "</p></body></html>\n";
}

bool is_wap_xhtml_media_type(std::string_view content_type) {
  return equals_ignoring_ascii_case(media_type_of(content_type), kWapXhtmlType);
}

std::string relabel_wap_xhtml(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  // Whatever type stands before the semicolon is replaced untested, so callers ask
  // is_wap_xhtml_media_type first. The rest is kept byte for byte, semicolon included.
  std::string relabelled(kXhtmlType);
  if (semicolon != std::string_view::npos) relabelled.append(content_type.substr(semicolon));
  return relabelled;
}

std::string content_codings(const http::fields& header) {
  std::string list;
  // The field may be repeated: "gzip" followed by "br" becomes "gzip,br". With no such field the
  // list is empty, which codings_of reads as nothing to undo.
  const auto [first, last] = header.equal_range(http::field::content_encoding);
  for (auto field = first; field != last; ++field) {
    if (field != first) list += ',';
    list.append(field->value().data(), field->value().size());
  }
  return list;
}

namespace {

// The codings named in a Content-Encoding list other than "identity", in the order applied;
// nothing when one is unknown or more than kMostCodings are named.
std::optional<std::vector<Coding>> codings_of(std::string_view content_encoding) {
  std::vector<Coding> codings;
  while (true) {
    const auto comma = content_encoding.find(',');
    const Coding coding = coding_of(text::trim_spaces_and_tabs(content_encoding.substr(0, comma)));
    if (coding == Coding::unknown) return std::nullopt;
    // "identity" changes nothing, however often it is named.
    if (coding != Coding::identity) codings.push_back(coding);
    // Testing inside the loop stops a long list early: the fourth real coding ends it, however
    // many follow.
    if (codings.size() > kMostCodings) return std::nullopt;
    if (comma == std::string_view::npos) break;
    content_encoding.remove_prefix(comma + 1);
  }
  return codings;
}

std::optional<std::string> undo_codings(std::string_view body, const std::vector<Coding>& codings,
                                        std::size_t max_size) {
  // The braces matter: with parentheses around body, this line would declare a function instead of
  // a variable.
  std::optional<std::string> decoded(std::string{body});
  // For "gzip, br" the server applied br last, so it comes off first. The loop stops as soon as a
  // layer fails.
  for (auto coding = codings.rbegin(); coding != codings.rend() && decoded; ++coding) {
    // The call reads a view of the current text and returns a new string, so the old one is
    // replaced only after it has been read.
    decoded = undo_coding(*coding, *decoded, max_size);
  }
  return decoded;
}

}  // namespace

std::optional<std::string> decode_content(std::string_view body, std::string_view content_encoding,
                                          std::size_t max_size) {
  const auto codings = codings_of(content_encoding);
  // The limit holds for the body as received too, before any decoding is spent on it.
  if (!codings || body.size() > max_size) return std::nullopt;
  return undo_codings(body, *codings, max_size);
}

std::optional<std::string> take_decoded_content(std::string& body, std::string_view content_encoding,
                                                std::size_t max_size) {
  const auto codings = codings_of(content_encoding);
  if (!codings || body.size() > max_size) return std::nullopt;
  // The move comes after every test, so a refused body is untouched. With codings to undo, the
  // body is only viewed and keeps its coded bytes even on success.
  if (codings->empty()) return std::move(body);
  return undo_codings(body, *codings, max_size);
}

std::string served_charset(std::string_view page_charset) {
  // A name with a blank, such as "gb 2312", or an empty one gives GBK.
  return is_charset_name(page_charset) ? std::string(page_charset) : std::string("GBK");
}

bool is_wbmp_media_type(std::string_view content_type) {
  return equals_ignoring_ascii_case(media_type_of(content_type), kWbmpType);
}

bool is_image_media_type(std::string_view content_type) {
  const std::string_view type = media_type_of(content_type);
  // The prefix is six characters long, so a bare "image/" without a subtype does not count.
  return type.size() > 6 && equals_ignoring_ascii_case(type.substr(0, 6), "image/");
}

void make_converted_header(http::fields& header, std::string_view charset, std::size_t content_length) {
  std::string content_type = "text/html; charset=";
  content_type += charset;
  make_replaced_header(header, content_type, content_length);
}

// The content_type must not be a view into this same header, as field_text returns, because the
// old fields are erased before it is read.
void make_replaced_header(http::fields& header, std::string_view content_type, std::size_t content_length) {
  erase_fields(header,
               {http::field::content_encoding, http::field::transfer_encoding, http::field::etag,
                http::field::content_md5, http::field::digest, http::field::content_range, http::field::accept_ranges,
                http::field::content_type, http::field::content_length},
               {"Content-Digest", "Repr-Digest"});
  // Beast's insert adds a field beside any of the same name, so without the erasure above the
  // response would carry two types and two lengths.
  header.insert(http::field::content_type, boost::beast::string_view(content_type.data(), content_type.size()));
  // A 64-bit length has at most 20 digits, so the conversion always fits and its error code needs
  // no test.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, content_length).ptr;
  header.insert(http::field::content_length, boost::beast::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void erase_fields(http::fields& header, std::initializer_list<http::field> fields,
                  std::initializer_list<std::string_view> other_names) {
  for (auto field = header.begin(); field != header.end();) {
    const http::field name = field->name();
    const bool listed =
        name == http::field::unknown
            ? std::any_of(other_names.begin(), other_names.end(),
                          [&](std::string_view other) {
                            return equals_ignoring_ascii_case(
                                std::string_view(field->name_string().data(), field->name_string().size()), other);
                          })
            : std::find(fields.begin(), fields.end(), name) != fields.end();
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns and steps
    // forward itself only when the field stays.
    field = listed ? header.erase(field) : std::next(field);
  }
}

}  // namespace lanyou::filter
