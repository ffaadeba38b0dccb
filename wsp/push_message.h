// What arrives on the push port: a connectionless WSP Push PDU, whose content is a Service
// Indication or Service Loading document (WBXML, or text), and that document read into a
// PushMessage. Start with parse_push_pdu.
#pragma once

#include "wsp/push_inbox.h"
#include "wsp/wsp_headers.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lanyou::wsp {

struct PushPdu {
  std::string content_type;  // "application/vnd.wap.sic", ...
  HeaderList headers;
  std::string body;
};

// The PDU of one datagram: transaction id, type Push (0x06) or ConfirmedPush (0x07), the length
// of the headers, the content type and headers, then the body; or why it is not one.
std::variant<PushPdu, std::string> parse_push_pdu(std::string_view datagram);

// A connectionless Push PDU (transaction id 1) carrying `body` as `content_type`, as a push
// proxy sends one.
std::string encode_push_pdu(std::string_view content_type, std::string_view body);

// The push types: SI and SL, each tokenised (WBXML, to be decoded first) or as text.
enum class PushContent { si_wbxml, sl_wbxml, si_text, sl_text };
std::optional<PushContent> push_content_of(std::string_view content_type);
inline bool is_wbxml(PushContent content) {
  return content == PushContent::si_wbxml || content == PushContent::sl_wbxml;
}

// The message an SI (<si><indication ...>text</indication></si>) or SL (<sl href=... />)
// document gives, in UTF-8; or why it gives none: not XML, another root, no href, an unknown
// action, a date that is not "YYYY-MM-DDThh:mm:ssZ".
std::variant<PushMessage, std::string> read_service_message(std::string_view xml);

// "1999-06-25T15:23:15Z" as seconds since 1970; nothing when malformed or when the month has no
// such day. Trailing zero fields may be left off ("1999-06-25T15:23Z", "1999-06-25"), as the
// WBXML form drops them.
std::optional<std::int64_t> parse_push_date(std::string_view text);

// Turns a tokenised SI or SL into XML text (index 0), or says why it cannot (index 1).
using PushDecoder = std::function<std::variant<std::string, std::string>(std::string_view wbxml)>;

// The message one datagram on the push port carries, or why it carries none: not a Push PDU,
// neither SI nor SL, WBXML that `decode_wbxml` cannot read (or no decoder), a document that gives
// no message (read_service_message) or is not of the type its PDU says.
std::variant<PushMessage, std::string> read_push_datagram(std::string_view datagram, const PushDecoder& decode_wbxml);

}  // namespace lanyou::wsp
