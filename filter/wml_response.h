// What the filtering proxy needs to know about one response: is it WML, is it a WAP 2.0 page,
// how is its body decoded, and how is the header of a converted page written. Start with
// is_wml_media_type; the functions here touch no socket and no file.
#pragma once

#include <boost/beast/http/fields.hpp>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::filter {

// The most a WML response may hold to be converted; a larger one streams on unconverted.
inline constexpr std::size_t kWmlBodyCap = 8u * 1024u * 1024u;

// The value of a header field as a standard string view (Boost 1.74's Beast has its own).
inline std::string_view field_text(const boost::beast::http::fields& header, boost::beast::http::field name) {
  const auto value = header[name];
  return std::string_view(value.data(), value.size());
}

// True for every spelling of the WML media type: letter case, blanks and parameters do not
// matter, so "TEXT/VND.WAP.WML; charset=gb2312" is WML as much as "text/vnd.wap.wml".
bool is_wml_media_type(std::string_view content_type);

// True for every spelling of the WBXML deck type "application/vnd.wap.wmlc" (tokenised WML).
bool is_wmlc_media_type(std::string_view content_type);

// The value of the charset parameter of a Content-Type, unquoted; empty when there is none.
std::string charset_parameter(std::string_view content_type);

// The short page served in place of a WBXML deck that cannot be decoded: it says so in the
// interface's language and gives the decoder's reason. UTF-8.
std::string wbxml_error_page(std::string_view reason);

// True for the WAP 2.0 media type "application/vnd.wap.xhtml+xml" in any spelling.
bool is_wap_xhtml_media_type(std::string_view content_type);

// The WAP 2.0 type relabelled "application/xhtml+xml", with its parameters kept, so the web
// engine renders the page instead of offering it as a download.
std::string relabel_wap_xhtml(std::string_view content_type);

// True for every spelling of the WBMP image type "image/vnd.wap.wbmp".
bool is_wbmp_media_type(std::string_view content_type);

// True for every image type ("image/..."), under which some servers send WBMP images too.
bool is_image_media_type(std::string_view content_type);

// The most content codings other than "identity" that decode_content undoes: no server stacks
// more on a page, and each layer costs a pass over the whole body.
inline constexpr std::size_t kMostCodings = 3;

// Every Content-Encoding field of the header as one comma-separated list, in order.
std::string content_codings(const boost::beast::http::fields& header);

// The body with its content codings (gzip, x-gzip, deflate, br) undone, last applied first;
// "identity" and empty entries count for nothing. Empty when a coding is unknown, more than
// kMostCodings are named, the data is corrupt or cut short, or the decoded body would grow
// past max_size.
std::optional<std::string> decode_content(std::string_view body, std::string_view content_encoding,
                                          std::size_t max_size);

// The same, but a body with no coding to undo is itself moved out, not copied; whenever nothing
// comes back, the body is left as it was.
std::optional<std::string> take_decoded_content(std::string& body, std::string_view content_encoding,
                                                std::size_t max_size);

// The character set to announce for converted bytes: the converter's page charset when it is a
// plain charset name, else GBK, the code page of every text the converter inserts.
std::string served_charset(std::string_view page_charset);

// Turns the upstream header into the header of the converted page: text/html in the given
// charset, the new length, and no header that described the original bytes (coding, digests,
// validators, ranges).
void make_converted_header(boost::beast::http::fields& header, std::string_view charset, std::size_t content_length);

// The same for any body the filter puts in the place of the upstream's: the given Content-Type
// and the new length.
void make_replaced_header(boost::beast::http::fields& header, std::string_view content_type,
                          std::size_t content_length);

// Removes every field of the header named in `fields`, or, for a name Beast has no constant for,
// in `other_names` (any letter case), in one pass over the header.
void erase_fields(boost::beast::http::fields& header, std::initializer_list<boost::beast::http::field> fields,
                  std::initializer_list<std::string_view> other_names = {});

}  // namespace lanyou::filter
