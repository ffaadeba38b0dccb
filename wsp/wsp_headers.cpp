// The assigned numbers of WSP's header encoding and the field-by-field coding of values.
// A field is a name (one byte 0x80 | number, or text) and a value: a short integer (one byte
// 0x80 | n), text up to a zero byte, or a length (0-30 in one byte, or 31 and a uintvar)
// followed by that many bytes of a general form.
#include "wsp/wsp_headers.h"

#include "text/ascii_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace lanyou::wsp {
namespace {

using text::equals_ignoring_ascii_case;

// Content types by number, 0x00 to 0x34.
constexpr std::array<std::string_view, 0x35> kContentTypes = {"*/*",
                                                              "text/*",
                                                              "text/html",
                                                              "text/plain",
                                                              "text/x-hdml",
                                                              "text/x-ttml",
                                                              "text/x-vCalendar",
                                                              "text/x-vCard",
                                                              "text/vnd.wap.wml",
                                                              "text/vnd.wap.wmlscript",
                                                              "text/vnd.wap.wta-event",
                                                              "multipart/*",
                                                              "multipart/mixed",
                                                              "multipart/form-data",
                                                              "multipart/byteranges",
                                                              "multipart/alternative",
                                                              "application/*",
                                                              "application/java-vm",
                                                              "application/x-www-form-urlencoded",
                                                              "application/x-hdmlc",
                                                              "application/vnd.wap.wmlc",
                                                              "application/vnd.wap.wmlscriptc",
                                                              "application/vnd.wap.wta-eventc",
                                                              "application/vnd.wap.uaprof",
                                                              "application/vnd.wap.wtls-ca-certificate",
                                                              "application/vnd.wap.wtls-user-certificate",
                                                              "application/x-x509-ca-cert",
                                                              "application/x-x509-user-cert",
                                                              "image/*",
                                                              "image/gif",
                                                              "image/jpeg",
                                                              "image/tiff",
                                                              "image/png",
                                                              "image/vnd.wap.wbmp",
                                                              "application/vnd.wap.multipart.*",
                                                              "application/vnd.wap.multipart.mixed",
                                                              "application/vnd.wap.multipart.form-data",
                                                              "application/vnd.wap.multipart.byteranges",
                                                              "application/vnd.wap.multipart.alternative",
                                                              "application/xml",
                                                              "text/xml",
                                                              "application/vnd.wap.wbxml",
                                                              "application/x-x968-cross-cert",
                                                              "application/x-x968-ca-cert",
                                                              "application/x-x968-user-cert",
                                                              "text/vnd.wap.si",
                                                              "application/vnd.wap.sic",
                                                              "text/vnd.wap.sl",
                                                              "application/vnd.wap.slc",
                                                              "text/vnd.wap.co",
                                                              "application/vnd.wap.coc",
                                                              "application/vnd.wap.multipart.related",
                                                              "application/vnd.wap.sia"};

// Header field names by number, 0x00 to 0x47 (later versions reassign a few names; the
// encoder takes the first number of a name).
constexpr std::array<std::string_view, 0x48> kFieldNames = {"Accept",
                                                            "Accept-Charset",
                                                            "Accept-Encoding",
                                                            "Accept-Language",
                                                            "Accept-Ranges",
                                                            "Age",
                                                            "Allow",
                                                            "Authorization",
                                                            "Cache-Control",
                                                            "Connection",
                                                            "Content-Base",
                                                            "Content-Encoding",
                                                            "Content-Language",
                                                            "Content-Length",
                                                            "Content-Location",
                                                            "Content-MD5",
                                                            "Content-Range",
                                                            "Content-Type",
                                                            "Date",
                                                            "Etag",
                                                            "Expires",
                                                            "From",
                                                            "Host",
                                                            "If-Modified-Since",
                                                            "If-Match",
                                                            "If-None-Match",
                                                            "If-Range",
                                                            "If-Unmodified-Since",
                                                            "Location",
                                                            "Last-Modified",
                                                            "Max-Forwards",
                                                            "Pragma",
                                                            "Proxy-Authenticate",
                                                            "Proxy-Authorization",
                                                            "Public",
                                                            "Range",
                                                            "Referer",
                                                            "Retry-After",
                                                            "Server",
                                                            "Transfer-Encoding",
                                                            "Upgrade",
                                                            "User-Agent",
                                                            "Vary",
                                                            "Via",
                                                            "Warning",
                                                            "WWW-Authenticate",
                                                            "Content-Disposition",
                                                            "X-Wap-Application-Id",
                                                            "X-Wap-Content-URI",
                                                            "X-Wap-Initiator-URI",
                                                            "Accept-Application",
                                                            "Bearer-Indication",
                                                            "Push-Flag",
                                                            "Profile",
                                                            "Profile-Diff",
                                                            "Profile-Warning",
                                                            "Expect",
                                                            "TE",
                                                            "Trailer",
                                                            "Accept-Charset",
                                                            "Accept-Encoding",
                                                            "Cache-Control",
                                                            "Content-Range",
                                                            "X-Wap-Tod",
                                                            "Content-ID",
                                                            "Set-Cookie",
                                                            "Cookie",
                                                            "Encoding-Version",
                                                            "Profile-Warning",
                                                            "Content-Disposition",
                                                            "X-Wap-Security",
                                                            "Cache-Control"};

struct Charset {
  std::uint32_t mibenum;
  std::string_view name;
};
constexpr Charset kCharsets[] = {{3, "us-ascii"},
                                 {4, "iso-8859-1"},
                                 {5, "iso-8859-2"},
                                 {6, "iso-8859-3"},
                                 {7, "iso-8859-4"},
                                 {8, "iso-8859-5"},
                                 {9, "iso-8859-6"},
                                 {10, "iso-8859-7"},
                                 {11, "iso-8859-8"},
                                 {12, "iso-8859-9"},
                                 {17, "shift_jis"},
                                 {18, "euc-jp"},
                                 {38, "euc-kr"},
                                 {106, "utf-8"},
                                 {113, "gbk"},
                                 {114, "gb18030"},
                                 {1000, "iso-10646-ucs-2"},
                                 {1015, "utf-16"},
                                 {2025, "gb2312"},
                                 {2026, "big5"},
                                 {2084, "koi8-r"},
                                 {2251, "windows-1251"},
                                 {2252, "windows-1252"}};

// Fields whose value is plain text in both directions, so their numbers can be used when
// encoding without any further coding of the value.
constexpr std::string_view kTextFields[] = {
    "User-Agent", "Referer",          "From",         "Host", "Location",
    "Server",     "Content-Location", "Content-Base", "Via",  "X-Wap-Initiator-URI"};

enum class ValueKind { kText, kContentType, kDate, kInteger, kEncodingVersion };

ValueKind value_kind(std::uint8_t field) {
  switch (field) {
    case 0x00:  // Accept
    case 0x11:  // Content-Type
      return ValueKind::kContentType;
    case 0x12:
    case 0x14:
    case 0x17:
    case 0x1B:
    case 0x1D:  // Date, Expires, If-*-Since, Last-Modified
      return ValueKind::kDate;
    case 0x05:
    case 0x0D:
    case 0x1E:  // Age, Content-Length, Max-Forwards
      return ValueKind::kInteger;
    case 0x43: return ValueKind::kEncodingVersion;
    default: return ValueKind::kText;
  }
}

void append_text_string(std::string& out, std::string_view text) {
  // Text whose first byte has the high bit set is quoted, so it cannot be taken for a number.
  if (!text.empty() && static_cast<unsigned char>(text.front()) >= 0x80) append_byte(out, 0x7F);
  for (char c : text) {
    if (c != '\0') out.push_back(c);
  }
  out.push_back('\0');
}

void append_value_length(std::string& out, std::size_t length) {
  if (length <= 30) {
    append_byte(out, static_cast<unsigned>(length));
  } else {
    append_byte(out, 31);
    append_uintvar(out, static_cast<std::uint32_t>(length));
  }
}

// An Integer-value: a short integer below 128, else a long integer of the fewest bytes.
void append_integer(std::string& out, std::uint64_t value) {
  if (value < 0x80) {
    append_byte(out, 0x80 | static_cast<unsigned>(value));
    return;
  }
  std::string bytes;
  for (; value != 0; value >>= 8) bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
  append_byte(out, static_cast<unsigned>(bytes.size()));
  out += bytes;
}

std::string hex_of(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string http_date(std::uint64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return std::string(buffer, n);
}

// Reads a Long-integer's bytes (at most eight) as a number.
std::uint64_t long_integer_of(std::string_view bytes, ByteReader& reader) {
  if (bytes.empty() || bytes.size() > 8) {
    reader.fail("integer of " + std::to_string(bytes.size()) + " bytes");
    return 0;
  }
  std::uint64_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

// Reads an Integer-value (short or long).
std::uint64_t read_integer(ByteReader& reader) {
  const std::uint8_t b = reader.byte("integer");
  if (b >= 0x80) return b & 0x7F;
  if (b > 30) {
    reader.fail("integer expected, byte " + std::to_string(b));
    return 0;
  }
  return long_integer_of(reader.take(b, "integer"), reader);
}

// The length that starts a general form, after its first byte b (0-31).
std::size_t read_value_length(ByteReader& reader, std::uint8_t b) {
  return b == 31 ? reader.uintvar("value length") : b;
}

std::string text_value(ByteReader& reader) {
  if (reader.peek() == 0x7F) reader.byte("quote");
  return std::string(reader.text("text value"));
}

std::string media_name(ByteReader& reader) {
  const auto b = reader.peek();
  if (!b) {
    reader.fail("media type missing");
    return {};
  }
  if (*b >= 0x80) {
    const std::uint8_t code = reader.byte("media type") & 0x7F;
    if (auto name = content_type_name(code)) return std::string(*name);
    return "application/x-wap-type-" + std::to_string(code);
  }
  if (*b <= 30) {
    const std::uint64_t code = read_integer(reader);
    if (code <= 0xFF) {
      if (auto name = content_type_name(static_cast<std::uint8_t>(code))) return std::string(*name);
    }
    return "application/x-wap-type-" + std::to_string(code);
  }
  return text_value(reader);
}

// A Q-value: 1 to 100 for 0.00 to 0.99 in hundredths, 101 to 1099 for thousandths.
std::string q_value(std::uint32_t coded) {
  char text[16];
  if (coded >= 1 && coded <= 100) {
    std::snprintf(text, sizeof text, "0.%02u", coded - 1);
  } else if (coded > 100 && coded <= 1099) {
    std::snprintf(text, sizeof text, "0.%03u", coded - 100);
  } else {
    return "1";
  }
  return text;
}

// One parameter of a content type, as "; name=value".
std::string read_parameter(ByteReader& reader) {
  const auto b = reader.peek();
  if (*b >= 0x80 || *b <= 30) {
    const std::uint64_t token = read_integer(reader);
    if (token == 0x01 || token == 0x17) {  // Charset, by MIBenum (0x80 alone is "*")
      if (reader.peek() == 0x80) {
        reader.byte("charset");
        return "; charset=*";
      }
      const std::uint64_t mib = read_integer(reader);
      const auto name = charset_name(static_cast<std::uint32_t>(mib));
      return "; charset=" + (name ? std::string(*name) : std::to_string(mib));
    }
    if (token == 0x03) return "; type=" + std::to_string(read_integer(reader));  // Type, a number
    static constexpr std::string_view kTextNames[] = {"q",       "charset", "level",    "type",
                                                      "",        "name",    "filename", "differences",
                                                      "padding", "type",    "start",    "start-info"};
    const std::string name = token < std::size(kTextNames) && !kTextNames[token].empty()
                                 ? std::string(kTextNames[token])
                                 : "x-param-" + std::to_string(token);
    if (token == 0x00) return "; q=" + q_value(reader.uintvar("q value"));
    const auto next = reader.peek();
    if (next && *next >= 0x80) return "; " + name + "=" + std::to_string(read_integer(reader));
    return "; " + name + "=" + text_value(reader);
  }
  const std::string name(reader.text("parameter name"));
  const auto next = reader.peek();
  if (next && (*next >= 0x80 || *next <= 30)) return "; " + name + "=" + std::to_string(read_integer(reader));
  return "; " + name + "=" + text_value(reader);
}

std::string decode_general_content_type(std::string_view form) {
  ByteReader inner(form);
  std::string value = media_name(inner);
  while (inner.ok() && !inner.at_end()) value += read_parameter(inner);
  if (!inner.ok()) return {};
  return value;
}

// A value of the given kind; falls back to text or hexadecimal for an unexpected form.
std::string decode_value(ByteReader& reader, ValueKind kind) {
  const auto b = reader.peek();
  if (!b) {
    reader.fail("header value missing");
    return {};
  }
  if (kind == ValueKind::kContentType) return decode_content_type(reader);
  if (*b >= 0x80) {
    const std::uint8_t n = reader.byte("value") & 0x7F;
    if (kind == ValueKind::kEncodingVersion) return std::to_string(n >> 4) + "." + std::to_string(n & 0x0F);
    return std::to_string(n);
  }
  if (*b <= 31) {
    reader.byte("value length");
    const std::string_view form = reader.take(read_value_length(reader, *b), "header value");
    if (!reader.ok()) return {};
    if (kind == ValueKind::kDate) return http_date(long_integer_of(form, reader));
    if (kind == ValueKind::kInteger) return std::to_string(long_integer_of(form, reader));
    if (!form.empty() && form.back() == '\0' && form.find('\0') == form.size() - 1 &&
        static_cast<unsigned char>(form.front()) >= 0x20) {
      return std::string(form.substr(0, form.size() - 1));
    }
    return "0x" + hex_of(form);
  }
  return text_value(reader);
}

}  // namespace

std::optional<std::uint8_t> content_type_code(std::string_view media_type) {
  for (std::size_t i = 0; i < kContentTypes.size(); ++i) {
    if (equals_ignoring_ascii_case(kContentTypes[i], media_type)) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<std::string_view> content_type_name(std::uint8_t code) {
  if (code < kContentTypes.size()) return kContentTypes[code];
  return std::nullopt;
}

std::optional<std::uint8_t> header_field_code(std::string_view name) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if (equals_ignoring_ascii_case(kFieldNames[i], name)) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<std::string_view> header_field_name(std::uint8_t code) {
  if (code < kFieldNames.size()) return kFieldNames[code];
  return std::nullopt;
}

std::optional<std::uint32_t> charset_mibenum(std::string_view name) {
  for (const Charset& charset : kCharsets) {
    if (equals_ignoring_ascii_case(charset.name, name)) return charset.mibenum;
  }
  return std::nullopt;
}

std::optional<std::string_view> charset_name(std::uint32_t mibenum) {
  for (const Charset& charset : kCharsets) {
    if (charset.mibenum == mibenum) return charset.name;
  }
  return std::nullopt;
}

std::string encode_content_type(std::string_view value) {
  const std::size_t semicolon = value.find(';');
  const std::string_view media = text::trim_spaces_and_tabs(value.substr(0, semicolon));
  const auto code = content_type_code(media);
  std::string out;
  if (semicolon == std::string_view::npos) {
    if (code) {
      append_byte(out, 0x80 | *code);
    } else {
      append_text_string(out, media);
    }
    return out;
  }
  std::string form;
  if (code) {
    append_byte(form, 0x80 | *code);
  } else {
    append_text_string(form, media);
  }
  std::string_view rest = value.substr(semicolon + 1);
  while (!rest.empty()) {
    const std::size_t next = rest.find(';');
    const std::string_view parameter = text::trim_spaces_and_tabs(rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    const std::size_t equals = parameter.find('=');
    if (parameter.empty() || equals == std::string_view::npos) continue;
    const std::string_view name = text::trim_spaces_and_tabs(parameter.substr(0, equals));
    std::string_view argument = text::trim_spaces_and_tabs(parameter.substr(equals + 1));
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"') {
      argument = argument.substr(1, argument.size() - 2);
    }
    const auto mib = charset_mibenum(argument);
    if (equals_ignoring_ascii_case(name, "charset") && mib) {
      append_byte(form, 0x81);
      append_integer(form, *mib);
    } else {
      append_text_string(form, name);
      append_text_string(form, argument);
    }
  }
  append_value_length(out, form.size());
  return out + form;
}

std::string decode_content_type(ByteReader& reader) {
  const auto b = reader.peek();
  if (!b) {
    reader.fail("content type missing");
    return {};
  }
  // A well-known media (0x80 and above) or the text of a media name (32 to 127).
  if (*b > 31) return media_name(reader);
  reader.byte("content type length");
  const std::string_view form = reader.take(read_value_length(reader, *b), "content type");
  if (!reader.ok()) return {};
  std::string value = decode_general_content_type(form);
  if (value.empty()) reader.fail("malformed content type 0x" + hex_of(form));
  return value;
}

std::string encode_headers(const HeaderList& headers) {
  std::string out;
  for (const auto& header : headers) {
    const std::string& name = header.first;
    const std::string& value = header.second;
    const auto code = header_field_code(name);
    const bool is_text_field = std::any_of(std::begin(kTextFields), std::end(kTextFields), [&](std::string_view field) {
      return equals_ignoring_ascii_case(field, name);
    });
    if (code && (*code == 0x00 || *code == 0x11)) {
      append_byte(out, 0x80 | *code);
      out += encode_content_type(value);
    } else if (code && is_text_field) {
      append_byte(out, 0x80 | *code);
      append_text_string(out, value);
    } else {
      append_text_string(out, name);
      append_text_string(out, value);
    }
  }
  return out;
}

HeaderDecodeResult decode_headers(std::string_view bytes) {
  HeaderDecodeResult result;
  ByteReader reader(bytes);
  while (reader.ok() && !reader.at_end()) {
    const std::uint8_t b = *reader.peek();
    if (b == 0x7F || (b >= 0x01 && b <= 0x1F)) {
      // A shift to another header code page: nothing of this client is on one, so the shift
      // is read and its fields come out under numeric names.
      reader.byte("shift");
      if (b == 0x7F) reader.byte("code page");
      continue;
    }
    if (b >= 0x80) {
      const std::uint8_t code = reader.byte("field") & 0x7F;
      const auto name = header_field_name(code);
      std::string value = decode_value(reader, value_kind(code));
      if (!reader.ok()) break;
      result.headers.emplace_back(name ? std::string(*name) : "X-Wsp-Field-" + std::to_string(code), std::move(value));
      continue;
    }
    if (b == 0x00) {
      reader.fail("empty header name");
      break;
    }
    std::string name(reader.text("header name"));
    std::string value = decode_value(reader, ValueKind::kText);
    if (!reader.ok()) break;
    result.headers.emplace_back(std::move(name), std::move(value));
  }
  if (!reader.ok()) result.error = reader.error();
  return result;
}

int http_status_from_wsp(std::uint8_t status) {
  const unsigned high = status >> 4, low = status & 0x0F;
  if (status >= 0x10 && status <= 0x3F) return static_cast<int>(high * 100 + low);
  if (status >= 0x40 && status <= 0x5F) return static_cast<int>(400 + (status - 0x40));
  if (status >= 0x60 && status <= 0x6F) return static_cast<int>(500 + (status - 0x60));
  return 0;
}

std::uint8_t wsp_status_from_http(int status) {
  const int klass = status / 100, detail = status % 100;
  if (klass >= 1 && klass <= 3 && detail <= 15) return static_cast<std::uint8_t>(klass * 16 + detail);
  if (klass == 4 && detail <= 31) return static_cast<std::uint8_t>(0x40 + detail);
  if (klass == 5 && detail <= 15) return static_cast<std::uint8_t>(0x60 + detail);
  return 0;
}

}  // namespace lanyou::wsp
