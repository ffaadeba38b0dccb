// Push PDUs read with the WSP header decoder, and SI and SL documents read with libxml2 from the
// text the WBXML helper made of them (or that the sender sent as text), never fetching a DTD.
#include "wsp/push_message.h"

#include "text/ascii_text.h"
#include "wsp/wire.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <ctime>
#include <memory>

namespace lanyou::wsp {
namespace {

// Turns the bytes of one push datagram into a PushMessage, or into a sentence saying why it gives
// none. read_push_datagram drives the steps: parse_push_pdu splits the PDU into content type,
// headers and body, push_content_of picks the format, the caller's decoder turns a WBXML body into
// XML text, and read_service_message reads that text with libxml2. A failure at one step ends the
// reading, and its reason travels back as the string of the variant. encode_push_pdu goes the
// other way and builds an unconfirmed Push.
constexpr std::uint8_t kPush = 0x06;
constexpr std::uint8_t kConfirmedPush = 0x07;

// libxml2 reports a failed character conversion through its generic error handler (one per
// thread), whatever the parse options say; a pushed document must not write to the browser's
// standard error, so the handler says nothing while a document is read, then is put back.
class QuietGenericErrors {
 public:
  // The current handler and context are saved in the initialiser list, before the body replaces
  // them. As they belong to the thread, the object must be destroyed on the thread that made it.
  QuietGenericErrors() : handler_(xmlGenericError), context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, ignore);
  }
  ~QuietGenericErrors() { xmlSetGenericErrorFunc(context_, handler_); }
  QuietGenericErrors(const QuietGenericErrors&) = delete;
  QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

 private:
  static void ignore(void*, const char*, ...) {}
  xmlGenericErrorFunc handler_;
  void* context_;
};

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlFree {
  // xmlFree is a function pointer variable in libxml2, so it is wrapped in a type that unique_ptr
  // can call. Strings from xmlGetProp and xmlNodeGetContent are the caller's to free this way.
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// Keeps a missing attribute (nullopt) apart from an empty one (""). The difference matters to
// callers: a missing action takes the default, while action="" is refused as unknown.
std::optional<std::string> attribute(xmlNode* node, const char* name) {
  std::unique_ptr<xmlChar, XmlFree> value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
  if (!value) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(value.get()));
}

// Accepts null, so a document without a root element falls through to the "neither" answer. The
// type check passes over the text and comment nodes that sit between elements.
bool named(xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

struct ActionName {
  const char* name;
  PushAction action;
};
// SI and SL have separate tables, so an action of one kind is unknown in the other: "execute-low"
// on an indication is refused.
constexpr ActionName kSiActions[] = {{"signal-none", PushAction::signal_none},
                                     {"signal-low", PushAction::signal_low},
                                     {"signal-medium", PushAction::signal_medium},
                                     {"signal-high", PushAction::signal_high},
                                     {"delete", PushAction::delete_}};
constexpr ActionName kSlActions[] = {
    {"execute-low", PushAction::execute_low}, {"execute-high", PushAction::execute_high}, {"cache", PushAction::cache}};

// Compares exactly, case included: "Delete" finds nothing. N is deduced from the table, so a new
// row needs no other change here.
template <std::size_t N>
std::optional<PushAction> action_named(const ActionName (&names)[N], const std::string& name) {
  for (const auto& entry : names) {
    if (name == entry.name) return entry.action;
  }
  return std::nullopt;
}

// One optional date attribute; false when it is there but malformed.
bool read_date(xmlNode* node, const char* name, std::optional<std::int64_t>& out) {
  const auto text = attribute(node, name);
  if (!text) return true;
  // An empty attribute counts as malformed, not as missing: parse_push_date gives nothing for "",
  // and the result is false.
  out = parse_push_date(*text);
  return out.has_value();
}

}  // namespace

std::variant<PushPdu, std::string> parse_push_pdu(std::string_view datagram) {
  ByteReader reader(datagram);
  // Read only to step past it; the value is not kept.
  reader.byte("transaction id");
  const std::uint8_t type = reader.byte("PDU type");
  if (!reader.ok()) return reader.error();
  if (type != kPush && type != kConfirmedPush) return "PDU type " + std::to_string(type) + " is not Push";
  const std::uint32_t headers_length = reader.uintvar("headers length");
  const std::string_view headers = reader.take(headers_length, "headers");
  if (!reader.ok()) return reader.error();
  PushPdu pdu;
  // A second reader over the header bytes alone, so a bad content type cannot run on into the
  // body. What it leaves unread is the other headers, while the first reader now stands at the
  // body.
  ByteReader header_reader(headers);
  pdu.content_type = decode_content_type(header_reader);
  if (!header_reader.ok()) return "content type: " + header_reader.error();
  auto decoded = decode_headers(header_reader.rest());
  if (!decoded.error.empty()) return "headers: " + decoded.error;
  pdu.headers = std::move(decoded.headers);
  pdu.body = std::string(reader.rest());
  return pdu;
}

// The length counts the encoded content type, the only header written. If that takes 2 bytes, the
// PDU begins 01 06 02, then those 2 bytes, then the body.
std::string encode_push_pdu(std::string_view content_type, std::string_view body) {
  const std::string headers = encode_content_type(content_type);
  std::string pdu;
  append_byte(pdu, 1);
  append_byte(pdu, kPush);
  append_uintvar(pdu, static_cast<std::uint32_t>(headers.size()));
  return pdu.append(headers).append(body);
}

// Parameters are cut off at the first ';' before comparing, so "text/vnd.wap.si; charset=utf-8" is
// si_text. Without a ';' the find gives npos and substr keeps the whole string.
std::optional<PushContent> push_content_of(std::string_view content_type) {
  const std::string type =
      text::ascii_lowered(text::trim_spaces_and_tabs(content_type.substr(0, content_type.find(';'))));
  if (type == "application/vnd.wap.sic") return PushContent::si_wbxml;
  if (type == "application/vnd.wap.slc") return PushContent::sl_wbxml;
  if (type == "text/vnd.wap.si") return PushContent::si_text;
  if (type == "text/vnd.wap.sl") return PushContent::sl_text;
  return std::nullopt;
}

std::optional<std::int64_t> parse_push_date(std::string_view text) {
  // YYYY-MM-DD, then optionally Thh, :mm, :ss, and a final Z.
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  // Ten characters are a full "YYYY-MM-DD"; only the time may be shortened, so "1999-06Z" is
  // refused.
  if (text.size() < 10) return std::nullopt;
  // Fields the text leaves off keep these values. "1999-06-25T15:23Z" loses its Z, fills five
  // fields, and the loop ends at position 16 with the seconds still 0.
  int fields[6] = {0, 1, 1, 0, 0, 0};
  constexpr std::size_t kWidths[6] = {4, 2, 2, 2, 2, 2};
  constexpr char kBefore[6] = {0, '-', '-', 'T', ':', ':'};
  std::size_t at = 0;
  for (int i = 0; i < 6 && at < text.size(); ++i) {
    if (kBefore[i] != 0) {
      if (text[at] != kBefore[i]) return std::nullopt;
      ++at;
    }
    // Refuses a field cut short: in "1999-06-25T1" the hour starts at 11 and would need 13
    // characters, but there are 12.
    if (at + kWidths[i] > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < kWidths[i]; ++k) {
      const char c = text[at + k];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    fields[i] = value;
    at += kWidths[i];
  }
  // The first test catches text left over after the sixth field. A second of 60 is let through for
  // leap seconds, and timegm carries it into the next minute.
  if (at != text.size() || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 ||
      fields[4] > 59 || fields[5] > 60) {
    return std::nullopt;
  }
  // timegm would carry a day past the month's end into the next month.
  constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year and 1900 is not, so "2000-02-29" passes and "1900-02-29" is refused.
  const bool leap = (fields[0] % 4 == 0 && fields[0] % 100 != 0) || fields[0] % 400 == 0;
  if (fields[2] > kMonthDays[fields[1] - 1] + (fields[1] == 2 && leap ? 1 : 0)) return std::nullopt;
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so June 1999 becomes 99 and 5.
  time.tm_year = fields[0] - 1900;
  time.tm_mon = fields[1] - 1;
  time.tm_mday = fields[2];
  time.tm_hour = fields[3];
  time.tm_min = fields[4];
  time.tm_sec = fields[5];
  // timegm reads the fields as UTC, where mktime would apply the machine's time zone.
  // "1999-06-25T15:23:15Z" gives 930324195.
  return static_cast<std::int64_t>(timegm(&time));
}

std::variant<PushMessage, std::string> read_service_message(std::string_view xml) {
  // No network, no entity expansion, no DTD loading: the document came from outside.
  const QuietGenericErrors quiet;
  std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "push.xml", nullptr,
                                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return std::string("not well-formed XML");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  PushMessage message;
  xmlNode* carrier = nullptr;
  if (named(root, "si")) {
    for (xmlNode* child = root->children; child; child = child->next) {
      // The loop runs on to the last child, so of several indications the last one counts.
      if (named(child, "indication")) carrier = child;
    }
    if (!carrier) return std::string("an SI without an indication");
    message.kind = PushKind::service_indication;
    // What an SI without an action attribute gets; an action that is present but unknown is an
    // error instead.
    message.action = PushAction::signal_medium;
    if (const auto action = attribute(carrier, "action")) {
      const auto known = action_named(kSiActions, *action);
      if (!known) return "unknown SI action " + *action;
      message.action = *known;
    }
    // Left empty when missing; PushInbox::add then uses the href as the id. The href check below
    // makes sure at least one of the two is there.
    message.si_id = attribute(carrier, "si-id").value_or("");
    if (!read_date(carrier, "created", message.created)) return std::string("a malformed created date");
    if (!read_date(carrier, "si-expires", message.expires)) return std::string("a malformed si-expires date");
    std::unique_ptr<xmlChar, XmlFree> words(xmlNodeGetContent(carrier));
    if (words) message.text = std::string(text::trim_spaces_and_tabs(reinterpret_cast<const char*>(words.get())));
  } else if (named(root, "sl")) {
    // An SL carries its attributes on the root itself. Its si_id, text and dates stay unset, so in
    // the inbox it neither expires nor replaces another message.
    carrier = root;
    message.kind = PushKind::service_loading;
    message.action = PushAction::execute_low;
    if (const auto action = attribute(carrier, "action")) {
      const auto known = action_named(kSlActions, *action);
      if (!known) return "unknown SL action " + *action;
      message.action = *known;
    }
  } else {
    return std::string("neither an SI nor an SL document");
  }
  message.href = attribute(carrier, "href").value_or("");
  // Only a delete may leave out the address: it names its target by si-id.
  if (message.href.empty() && !(message.action == PushAction::delete_ && !message.si_id.empty())) {
    return std::string("no href");
  }
  return message;
}

std::variant<PushMessage, std::string> read_push_datagram(std::string_view datagram, const PushDecoder& decode_wbxml) {
  auto pdu = parse_push_pdu(datagram);
  if (auto* error = std::get_if<std::string>(&pdu)) return std::move(*error);
  const PushPdu& push = std::get<PushPdu>(pdu);
  const auto content = push_content_of(push.content_type);
  if (!content) return "content type " + push.content_type + " is neither SI nor SL";
  std::string xml = push.body;
  if (is_wbxml(*content)) {
    // Checked first, because calling an empty std::function throws.
    if (!decode_wbxml) return std::string("no WBXML decoder");
    auto decoded = decode_wbxml(push.body);
    // Both alternatives are std::string, so they can be told apart only by index: 0 is the XML, 1
    // the reason.
    if (auto* error = std::get_if<1>(&decoded)) return "WBXML: " + *error;
    xml = std::move(std::get<0>(decoded));
  }
  auto read = read_service_message(xml);
  if (auto* message = std::get_if<PushMessage>(&read)) {
    const bool si = message->kind == PushKind::service_indication;
    // The root element decides the message's kind, the PDU's content type what was promised. An
    // <sl> document sent as text/vnd.wap.si is refused here.
    if (si != (*content == PushContent::si_wbxml || *content == PushContent::si_text)) {
      return std::string("the document is not of its content type");
    }
  }
  return read;
}

}  // namespace lanyou::wsp
