// WSP PDUs, the session layer a phone spoke to its gateway: Connect and ConnectReply, the
// methods Get and Post, the Reply, and Disconnect; the same Get, Post and Reply travel
// connectionless with one transaction byte in front. Plain values and their coding; no socket.
// Start at WspRequest and WspReply.
#pragma once

#include "wsp/wsp_headers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace lanyou::wsp {

enum class WspPduType : std::uint8_t {
  kConnect = 0x01,
  kConnectReply = 0x02,
  kRedirect = 0x03,
  kReply = 0x04,
  kDisconnect = 0x05,
  kGet = 0x40,
  kPost = 0x60,
};

// The capabilities a client proposes in Connect: the largest service data unit each side may
// send, as byte counts.
struct WspCapabilities {
  std::uint32_t client_sdu_size = 0;  // 0: not proposed
  std::uint32_t server_sdu_size = 0;
};

struct WspConnect {
  std::uint8_t version = 0x10;  // 1.0
  WspCapabilities capabilities;
  HeaderList headers;
};

struct WspConnectReply {
  std::uint32_t session_id = 0;
  std::string capabilities;  // as sent; a client that proposed little needs nothing of them
  HeaderList headers;
};

// A Get (no body) or a Post (content type and body).
struct WspRequest {
  std::string method = "GET";
  std::string uri;
  HeaderList headers;
  std::string content_type;
  std::string body;
};

struct WspReply {
  int status = 0;  // HTTP status
  std::string content_type;
  HeaderList headers;
  std::string body;
};

struct WspDecodeError {
  std::string reason;
};

std::string encode_connect(const WspConnect& connect);
std::string encode_disconnect(std::uint32_t session_id);
// A Get or Post PDU; the method is GET or POST in any letter case.
std::string encode_request(const WspRequest& request);

std::variant<WspConnectReply, WspDecodeError> decode_connect_reply(std::string_view pdu);
std::variant<WspReply, WspDecodeError> decode_reply(std::string_view pdu);

// The first byte of a PDU (its type) named for messages: "Reply (0x04)".
std::string describe_pdu_type(std::string_view pdu);

}  // namespace lanyou::wsp
