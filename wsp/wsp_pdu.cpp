// WSP PDUs to and from bytes. Lengths are uintvars; headers use wsp_headers.h's coding.
#include "wsp/wsp_pdu.h"

#include "text/ascii_text.h"
#include "wsp/wire.h"

#include <cstdio>

namespace lanyou::wsp {
namespace {

// A capability: its length, its number and its value.
void append_capability(std::string& out, std::uint8_t id, std::uint32_t value) {
  std::string capability;
  append_byte(capability, 0x80 | id);
  append_uintvar(capability, value);
  append_uintvar(out, static_cast<std::uint32_t>(capability.size()));
  out += capability;
}

std::string type_mismatch(std::string_view pdu, std::string_view expected) {
  return std::string(expected) + " expected, got " + describe_pdu_type(pdu);
}

}  // namespace

std::string encode_connect(const WspConnect& connect) {
  std::string capabilities;
  if (connect.capabilities.client_sdu_size) append_capability(capabilities, 0x00, connect.capabilities.client_sdu_size);
  if (connect.capabilities.server_sdu_size) append_capability(capabilities, 0x01, connect.capabilities.server_sdu_size);
  const std::string headers = encode_headers(connect.headers);
  std::string out;
  append_byte(out, static_cast<unsigned>(WspPduType::kConnect));
  append_byte(out, connect.version);
  append_uintvar(out, static_cast<std::uint32_t>(capabilities.size()));
  append_uintvar(out, static_cast<std::uint32_t>(headers.size()));
  return out + capabilities + headers;
}

std::string encode_disconnect(std::uint32_t session_id) {
  std::string out;
  append_byte(out, static_cast<unsigned>(WspPduType::kDisconnect));
  append_uintvar(out, session_id);
  return out;
}

std::string encode_request(const WspRequest& request) {
  std::string out;
  const bool post = text::equals_ignoring_ascii_case(request.method, "POST");
  append_byte(out, static_cast<unsigned>(post ? WspPduType::kPost : WspPduType::kGet));
  append_uintvar(out, static_cast<std::uint32_t>(request.uri.size()));
  if (!post) return out + request.uri + encode_headers(request.headers);
  // A Post's header length covers its content type and its headers.
  const std::string typed =
      encode_content_type(request.content_type.empty() ? "application/octet-stream" : request.content_type) +
      encode_headers(request.headers);
  append_uintvar(out, static_cast<std::uint32_t>(typed.size()));
  return out + request.uri + typed + request.body;
}

std::variant<WspConnectReply, WspDecodeError> decode_connect_reply(std::string_view pdu) {
  ByteReader reader(pdu);
  if (reader.byte("PDU type") != static_cast<std::uint8_t>(WspPduType::kConnectReply)) {
    return WspDecodeError{type_mismatch(pdu, "ConnectReply")};
  }
  WspConnectReply reply;
  reply.session_id = reader.uintvar("session id");
  const std::uint32_t capabilities_length = reader.uintvar("capabilities length");
  const std::uint32_t headers_length = reader.uintvar("headers length");
  reply.capabilities = std::string(reader.take(capabilities_length, "capabilities"));
  const std::string_view headers = reader.take(headers_length, "headers");
  if (!reader.ok()) return WspDecodeError{"ConnectReply: " + reader.error()};
  auto decoded = decode_headers(headers);
  if (!decoded.error.empty()) return WspDecodeError{"ConnectReply headers: " + decoded.error};
  reply.headers = std::move(decoded.headers);
  return reply;
}

std::variant<WspReply, WspDecodeError> decode_reply(std::string_view pdu) {
  ByteReader reader(pdu);
  if (reader.byte("PDU type") != static_cast<std::uint8_t>(WspPduType::kReply)) {
    return WspDecodeError{type_mismatch(pdu, "Reply")};
  }
  WspReply reply;
  const std::uint8_t status = reader.byte("status");
  const std::uint32_t headers_length = reader.uintvar("headers length");
  const std::string_view typed = reader.take(headers_length, "headers");
  reply.body = std::string(reader.rest());
  if (!reader.ok()) return WspDecodeError{"Reply: " + reader.error()};
  reply.status = http_status_from_wsp(status);
  if (reply.status == 0) return WspDecodeError{"Reply: unassigned status byte " + std::to_string(status)};
  ByteReader typed_reader(typed);
  reply.content_type = decode_content_type(typed_reader);
  const std::string_view headers = typed_reader.rest();
  if (!typed_reader.ok()) return WspDecodeError{"Reply content type: " + typed_reader.error()};
  auto decoded = decode_headers(headers);
  if (!decoded.error.empty()) return WspDecodeError{"Reply headers: " + decoded.error};
  reply.headers = std::move(decoded.headers);
  return reply;
}

std::string describe_pdu_type(std::string_view pdu) {
  if (pdu.empty()) return "an empty PDU";
  const auto type = static_cast<unsigned char>(pdu.front());
  const char* name = "unknown PDU";
  switch (static_cast<WspPduType>(type)) {
    case WspPduType::kConnect: name = "Connect"; break;
    case WspPduType::kConnectReply: name = "ConnectReply"; break;
    case WspPduType::kRedirect: name = "Redirect"; break;
    case WspPduType::kReply: name = "Reply"; break;
    case WspPduType::kDisconnect: name = "Disconnect"; break;
    case WspPduType::kGet: name = "Get"; break;
    case WspPduType::kPost: name = "Post"; break;
  }
  char number[8];
  std::snprintf(number, sizeof number, "0x%02x", type);
  return std::string(name) + " (" + number + ")";
}

}  // namespace lanyou::wsp
