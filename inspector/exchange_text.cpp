// Writes one exchange as plain text for the request view.
#include "inspector/exchange_text.h"

#include "text/ascii_text.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace lanyou::inspector {
namespace {

// The fields a WML developer looks at first: what the deck is and in which charset, how long it
// may be kept, and the cookies.
constexpr std::array<std::string_view, 9> kFirstFields = {
    "content-type", "cache-control", "expires", "last-modified", "etag", "pragma", "cookie", "set-cookie", "vary"};

int rank(std::string_view name) {
  const std::string lower = text::ascii_lowered(name);
  const auto found = std::find(kFirstFields.begin(), kFirstFields.end(), lower);
  return static_cast<int>(found - kFirstFields.begin());
}

void write_fields(std::string& out, const filter::HeaderFields& fields) {
  auto ordered = fields;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  for (const auto& [name, value] : ordered) out += "  " + name + ": " + value + "\n";
}

std::string milliseconds(std::chrono::microseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
  return text;
}

std::string clock_time(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

std::string exchange_text(const filter::WmlExchange& exchange) {
  std::string out;
  out += exchange.method + " " + exchange.url + "\n";
  if (!exchange.gateway.empty()) out += "经 WAP 网关：" + exchange.gateway + "\n";
  out += "状态：" + std::to_string(exchange.status) + (exchange.reason.empty() ? "" : " " + exchange.reason) + "\n";
  if (exchange.sent_at != std::chrono::system_clock::time_point{})
    out += "发出：" + clock_time(exchange.sent_at) + "\n";
  out += "等待响应：" + milliseconds(exchange.wait) + "，转换：" + milliseconds(exchange.conversion) + "\n";
  out += "字符集：" + (exchange.charset.empty() ? std::string("（未知）") : exchange.charset) +
         (exchange.wbxml ? "（WBXML 已解码）" : "") + "\n";
  out += "\n请求头：\n";
  write_fields(out, exchange.request_headers);
  out += "\n响应头：\n";
  write_fields(out, exchange.response_headers);
  // A site's fields may carry bytes beyond ASCII in its own charset (a GBK name); the view takes
  // UTF-8 only, and would show none of the text for one such byte.
  return text::sanitize_utf8(out);
}

}  // namespace lanyou::inspector
