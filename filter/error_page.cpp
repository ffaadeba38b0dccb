// The error pages' words and markup, kept in one table so every failure reads alike.
// Start with error_page_html; kWords holds the heading and the explanation of each kind.
#include "filter/error_page.h"

#include "text/html_escape.h"

#include <algorithm>
#include <array>

namespace lanyou::filter {
namespace {

// One row of kWords. A row that gives three values gets the default retry words; the crashed row
// gives a fourth to replace them.
struct Words {
  PageError kind;
  const char* heading;
  // "%s" stands for the host.
  const char* explanation;
  // The words of the link that loads the address again.
  const char* retry = "重试";
};

// Rows are found by kind, so their order is free. These words go into the page unescaped, so a
// literal < or & here would act as markup.
constexpr std::array kWords = {
    Words{PageError::refused, "无法连接到网站", "网站 %s 拒绝了连接。网站可能暂时没有开放，或者地址里的端口号不对。"},
    Words{PageError::unknown_host, "找不到这个网站", "找不到名为 %s 的网站。请检查地址是否输入正确。"},
    Words{PageError::timed_out, "连接超时", "网站 %s 很久没有回应。它可能太忙了，请稍后重试。"},
    Words{PageError::reset, "连接被中断", "与网站 %s 的连接意外中断了。请重试。"},
    Words{PageError::other, "无法打开网页", "打开 %s 上的网页时出错了。"},
    Words{PageError::certificate, "此网站的安全证书不可信",
          "网站 %s 出示的安全证书有问题，有人可能在冒充这个网站，窃取您发送的信息。"},
    Words{PageError::companion_down, "岚柚代理服务没有响应",
          "网站 %s 要经过岚柚的代理服务访问，但代理服务现在没有运行或者无法连接，网页没有发往网站。"
          "岚柚会自动重新启动代理服务，请稍后重试。"},
    Words{PageError::gateway_failed, "WAP 网关没有响应",
          "网页要经过 WAP 网关 %s 获取，但网关没有回应、中断了请求或者无法连接，网页没能取到。"
          "请检查“工具”菜单“WAP 网关…”中的网关地址和连接方式，或者稍后重试。"},
    Words{PageError::crashed, "网页已停止运行",
          "显示 %s 上网页的进程意外退出了，网页没能显示完。可以重新载入这个网页。", "重新载入"},
};

// Fills in the first "%s" only; a pattern without one comes back unchanged. The host is escaped
// before the bold tags go round it, so the tags stay markup.
std::string with_host(std::string_view pattern, std::string_view host) {
  std::string out(pattern);
  if (const auto at = out.find("%s"); at != std::string::npos)
    out.replace(at, 2, "<b>" + text::html_escaped(host) + "</b>");
  return out;
}

}  // namespace

std::string host_of(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  // An IPv6 address has colons of its own, so it ends at the bracket: "[::1]:8080" gives "[::1]".
  if (!url.empty() && url.front() == '[') return std::string(url.substr(0, url.find(']') + 1));
  return std::string(url.substr(0, url.find(':')));
}

std::string error_page_html(const ErrorPageText& text) {
  const auto kind_is = [](PageError kind) { return [kind](const Words& entry) { return entry.kind == kind; }; };
  const Words* words = std::find_if(kWords.begin(), kWords.end(), kind_is(text.kind));
  // A kind without a row borrows the words of PageError::other; that row must stay, since the
  // result is dereferenced unchecked.
  if (words == kWords.end()) words = std::find_if(kWords.begin(), kWords.end(), kind_is(PageError::other));
  const std::string host = host_of(text.url);
  std::string page =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
      std::string(words->heading) + "</title>";
  // The path is appended with no separator, so style_base has to end in "/".
  if (!text.style_base.empty()) {
    page += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + text::html_escaped(text.style_base) +
            "style/main.css\">";
  }
  // The gateway text skips host_of, so its port stays visible in the explanation.
  page += "</head><body class=\"lanyou-error\"><h1>" + std::string(words->heading) + "</h1><p>" +
          with_host(words->explanation, text.gateway.empty() ? host : text.gateway) + "</p>";
  if (!text.certificate_problem.empty()) {
    page += "<p>问题：" + text::html_escaped(text.certificate_problem) + "</p>";
  }
  page += "<p><a id=\"retry\" href=\"" + text::html_escaped(text.url) + "\">" + std::string(words->retry) + "</a></p>";
  if (!text.continue_url.empty()) {
    page += "<p><a id=\"continue\" href=\"" + text::html_escaped(text.continue_url) + "\">仍然继续访问 " +
            text::html_escaped(host) + "（仅限本次运行）</a></p>";
  }
  page += "<p><small>" + text::html_escaped(text.url) + "<br>" + text::html_escaped(text.technical) +
          "</small></p></body></html>";
  return page;
}

}  // namespace lanyou::filter
