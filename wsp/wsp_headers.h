// WSP's compact header encoding, both ways, for the headers that matter between a phone and a
// gateway: well-known field names as one byte, content types as their assigned numbers with a
// charset parameter, dates and lengths as integers, and every other header as plain
// "Name\0value\0" text (Cookie and Set-Cookie go that way too). Also the one-byte status codes.
// Start at encode_headers and decode_headers.
#pragma once

#include "wsp/wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::wsp {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The assigned number of a media type ("application/vnd.wap.wmlc" is 0x14), compared without
// letter case; nothing for a type without one.
std::optional<std::uint8_t> content_type_code(std::string_view media_type);
// The media type of an assigned number; nothing for an unassigned one.
std::optional<std::string_view> content_type_name(std::uint8_t code);

// The assigned number of a header field name, compared without letter case.
std::optional<std::uint8_t> header_field_code(std::string_view name);
std::optional<std::string_view> header_field_name(std::uint8_t code);

// The IANA MIBenum of a charset name ("utf-8" is 106) and back.
std::optional<std::uint32_t> charset_mibenum(std::string_view name);
std::optional<std::string_view> charset_name(std::uint32_t mibenum);

// A Content-Type value ("text/vnd.wap.wml; charset=utf-8") in WSP form: the type's number
// alone when it has no parameters, else the general form with a length, the type and each
// parameter (charset by its MIBenum, others as text).
std::string encode_content_type(std::string_view value);
// Reads a Content-Type value back to text form; the reader fails on malformed bytes.
std::string decode_content_type(ByteReader& reader);

// The headers in WSP form. Accept, Content-Type, and the well-known fields whose value is
// plain text (User-Agent, Referer, ...) use their field numbers; the rest go as text.
std::string encode_headers(const HeaderList& headers);
// Every header of the bytes, in order, in text form; nothing and the reason when the bytes do
// not parse. A value that cannot be rendered as text comes out in hexadecimal.
struct HeaderDecodeResult {
  HeaderList headers;
  std::string error;  // empty when all bytes parsed
};
HeaderDecodeResult decode_headers(std::string_view bytes);

// WSP status byte to HTTP status (0x20 is 200, 0x44 is 404, 0x60 is 500) and back; 0 for a
// byte outside the assigned ranges.
int http_status_from_wsp(std::uint8_t status);
std::uint8_t wsp_status_from_http(int status);

}  // namespace lanyou::wsp
