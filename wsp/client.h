// Fetching one URL through a WAP gateway as a phone did: over WSP sessions on WTP (UDP port
// 9201), or connectionless WSP (port 9200). Start at fetch.
#pragma once

#include "wsp/wsp_headers.h"
#include "wsp/wtp_transaction.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace lanyou::wsp {

class PduTrace;

inline constexpr std::uint16_t kConnectionOrientedPort = 9201;
inline constexpr std::uint16_t kConnectionlessPort = 9200;

struct FetchOptions {
  std::string gateway_host = "127.0.0.1";
  std::uint16_t gateway_port = 0;  // 0: the usual port of the mode
  bool connectionless = false;
  std::string user_agent;  // empty: none sent
  // The whole fetch, session set-up and tear-down included, ends by then.
  std::chrono::milliseconds timeout{30000};
  WtpTimers timers;
  // The TID of the session's first transaction; none: a random one. A phone kept counting
  // across sessions, and the gateway checks each TID against the last one it saw.
  std::optional<std::uint16_t> first_tid;
  // Where each datagram sent and received is recorded; none: not traced. Shared by fetches that
  // run at the same time.
  PduTrace* trace = nullptr;
};

struct FetchResponse {
  int status = 0;
  std::string content_type;
  HeaderList headers;  // the reply's headers besides its content type
  std::string body;
};

enum class FetchErrorKind {
  kNoAnswer,   // nothing came back from the gateway before the deadline or retry limit
  kAborted,    // the gateway aborted the transaction
  kMalformed,  // the gateway sent bytes that do not parse
  kRefused,    // the gateway answered Connect with something other than a session
  kNetwork,    // the socket failed: unknown host, closed port
};

struct FetchError {
  FetchErrorKind kind;
  std::string message;
};

// Fetches url with method GET or POST. headers go with the request (a Content-Type among
// them labels a POST body); Accept lists the WAP types, so the gateway compiles WML into
// WBXML, unless headers give an Accept of their own.
std::variant<FetchResponse, FetchError> fetch(const std::string& url, const std::string& method,
                                              const HeaderList& headers, const std::string& body,
                                              const FetchOptions& options);

// "no answer", "aborted", ...: the kind in words, for messages.
const char* describe(FetchErrorKind kind);

}  // namespace lanyou::wsp
