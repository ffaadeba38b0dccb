// Measures the WML runtime's first render in a real WebKit view on the median corpus page (by
// size, among the decks a page's XML parser reads as they stand), beside the engine's own parse
// of the same converted page and the conversion in C++, in one run; given the file of another
// runtime script (an earlier build's), it times that one in the same rounds too. Start with
// main: it serves the corpus on loopback, finds the median deck, then times them in rounds in
// the loaded page.
#include "bench/cpu_timing.h"
#include "conversion/wml_converter.h"
#include "text/codepage.h"
#include "runtime/runtime_elements.h"
#include "tests/support/corpus.h"
#include "tests/support/origin_server.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lanyou::bench::median;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lanyou::test_support::OriginServer;
using lanyou::test_support::Request;
using lanyou::test_support::Response;
using lanyou::test_support::run_ui_loop_until;
using lanyou::test_support::WebPageProbe;

constexpr int kRounds = 15;

struct Page {
  std::string name;
  std::size_t size = 0;
  std::string wml;
  std::string converted;
  std::string charset;
  std::string deck_xml;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes as UTF-8, read in the character set the converter found for them.
std::string to_utf8(const std::string& bytes, const std::string& charset) {
  std::string lowered = charset;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string utf8;
  if (lowered.find("utf") != std::string::npos) {
    utf8 = lanyou::text::sanitize_utf8(bytes);
  } else if (lowered.find("gb") != std::string::npos || lowered.empty()) {
    utf8 = lanyou::text::gbk_to_utf8(bytes);
  } else {
    for (unsigned char c : bytes) lanyou::text::append_utf8(utf8, c);
  }
  return utf8;
}

// The deck as UTF-8 XML without declaration or DOCTYPE, as far as that can be had without the
// proxy's recovery step: good enough for the decks that are well-formed as they stand.
std::string deck_xml(const std::string& wml, const std::string& charset) {
  std::string utf8 = to_utf8(wml, charset);
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.erase(0, 3);
  utf8 = std::regex_replace(utf8, std::regex("<\\?xml[^>]*\\?>"), "");
  return std::regex_replace(utf8, std::regex("<!DOCTYPE[^>]*>", std::regex::icase), "");
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    value = value << 8 | c;
    bits += 8;
    while (bits >= 6) out += kAlphabet[value >> (bits -= 6) & 63];
  }
  if (bits > 0) out += kAlphabet[value << (6 - bits) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

// The deck's elements as the filter writes them (the deck, and its first card written ahead
// where it can be), without the scripts that follow them.
std::string deck_markup(const std::string& deck_xml) {
  const std::string elements = lanyou::runtime::runtime_elements(deck_xml, "/", "bench");
  return elements.substr(0, elements.find("<script nonce="));
}

// One boot of a runtime script (held in window.__bench under `key`) on fresh deck elements in
// the loaded page; the runtime reports its own render time when done.
std::string boot_script(const std::string& key) {
  return R"js((function () {
    var holder = document.createElement('div');
    holder.innerHTML = window.__bench.deck;
    while (holder.firstChild) document.body.appendChild(holder.firstChild);
    window.lanyouWml = null;
    // The runtime takes the deck that carries its own script element's nonce.
    var runtime = document.createElement('script');
    runtime.nonce = 'bench';
    runtime.textContent = window.__bench.)js" +
         key + R"js(;
    document.body.appendChild(runtime);
    return 'ok';
  })())js";
}

// One boot of a runtime script, and the first render it reported; negative when it did not
// render the deck.
double first_render(WebPageProbe& browser, const std::string& boot) {
  browser.evaluate(boot);
  std::string render;
  run_ui_loop_until(
      [&] { return !(render = browser.evaluate("window.lanyouWml ? String(lanyouWml.renderMs) : ''")).empty(); }, 5s);
  if (render.empty() || browser.evaluate("!!document.querySelector('.wml-card')") != "true") return -1;
  return std::stod(render);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // An earlier runtime script to time beside this build's, as its build joined it
  // (build/runtime/generated/runtime/wml_runtime_text.h.js).
  const std::string baseline_runtime = argc > 1 ? read_file(argv[1]) : std::string();
  if (argc > 1 && baseline_runtime.empty()) {
    std::printf("cannot read the runtime script %s\n", argv[1]);
    return 1;
  }
  std::vector<Page> pages;
  for (const auto& path : lanyou::test_support::corpus_pages()) {
    Page page;
    page.name = path.filename().string();
    page.wml = read_file(path);
    page.size = page.wml.size();
    const auto converted = lanyou::conversion::ConvertWmlPage(page.wml, "/");
    page.converted = converted.html;
    page.charset = converted.PageCharset;
    page.deck_xml = deck_xml(page.wml, page.charset);
    pages.push_back(std::move(page));
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.size < b.size; });

  std::mutex mutex;
  OriginServer server([&](const Request& request) {
    std::lock_guard lock(mutex);
    const auto query = request.target.find("?i=");
    if (query == std::string::npos) return Response{.headers = {{"Content-Type", "text/plain"}}, .body = "ok"};
    const Page& page = pages.at(std::stoul(request.target.substr(query + 3)));
    const bool runtime = request.target.starts_with("/runtime");
    return Response{
        .headers = {{"Content-Type", "text/html; charset=" + page.charset}},
        .body = runtime ? page.converted + lanyou::runtime::runtime_elements(page.deck_xml) : page.converted};
  });

  WebPageProbe browser({.timeout = 15s});
  // The decks the page's own parser reads as they stand; the median of them by size is measured.
  std::vector<std::size_t> readable;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    browser.load(server.url("/runtime?i=" + std::to_string(i)));
    // The runtime takes the page over a moment after it has parsed.
    if (run_ui_loop_until([&] { return browser.evaluate("typeof window.lanyouWml") == "object"; }, 1500ms))
      readable.push_back(i);
  }
  if (readable.empty()) {
    std::printf("no corpus deck could be read\n");
    return 1;
  }
  const std::size_t chosen = readable[readable.size() / 2];
  const Page& page = pages[chosen];

  // In a loaded page, the runtime boots afresh on a deck element again and again (its first
  // render as it reports it: deck decoded and parsed, first card built; the compilation of the
  // script itself is not counted) and, beside it, the engine parses
  // the same converted page from text. Means over rounds of many calls, because the page's clock
  // ticks in whole milliseconds. Each round starts on a freshly loaded page, so that what earlier
  // boots left behind (their listeners keep them alive) does not burden the heap, and the engine's
  // limit on history changes per page is never reached, as in a real first render.
  const std::string converted_utf8 = to_utf8(page.converted, page.charset);
  const std::string setup = "window.__bench = {runtime: atob('" +
                            base64(std::string(lanyou::runtime::wml_runtime_text())) +
                            "'),"
                            " baseline: atob('" +
                            base64(baseline_runtime) +
                            "'),"
                            " deck: atob('" +
                            base64(deck_markup(page.deck_xml)) +
                            "'),"
                            " page: new TextDecoder().decode(Uint8Array.from(atob('" +
                            base64(converted_utf8) + "'), function (c) { return c.charCodeAt(0); }))}; 'ok'";
  const auto load_fresh_page = [&] {
    return browser.load(server.url("/runtime?i=" + std::to_string(chosen))) && browser.evaluate(setup) == "ok";
  };
  const char* const parse_batch = R"js((function () {
    var b = window.__bench, n = 50, t0 = performance.now();
    for (var i = 0; i < n; i++) new DOMParser().parseFromString(b.page, 'text/html').body.textContent;
    return String((performance.now() - t0) / n);
  })())js";
  constexpr int kBootsPerRound = 50;
  // This build's runtime, and the earlier one when given: within a round they boot in turns on
  // the same page, so both meet the same machine and the ratio of each round is fair.
  std::vector<std::string> boots = {boot_script("runtime")};
  if (!baseline_runtime.empty()) boots.push_back(boot_script("baseline"));
  std::vector<double> runtime_ms, baseline_ms, ratios, parse_ms;
  for (int round = 0; round < kRounds; ++round) {
    if (!load_fresh_page()) {
      std::printf("the median deck's page did not load\n");
      return 1;
    }
    std::vector<double> totals(boots.size(), 0.0);
    for (int i = 0; i < kBootsPerRound; ++i) {
      for (std::size_t turn = 0; turn < boots.size(); ++turn) {
        // Who goes first changes every time, so neither always follows the other.
        const std::size_t which = (turn + i) % boots.size();
        const double render = first_render(browser, boots[which]);
        if (render < 0) {
          std::printf("the %s runtime did not render the deck\n", which == 0 ? "built" : "earlier");
          return 1;
        }
        totals[which] += render;
      }
    }
    runtime_ms.push_back(totals[0] / kBootsPerRound);
    if (boots.size() > 1) {
      baseline_ms.push_back(totals[1] / kBootsPerRound);
      ratios.push_back(totals[0] / totals[1]);
    }
    parse_ms.push_back(std::stod(browser.evaluate(parse_batch)));
  }

  const auto conversion_start = std::chrono::steady_clock::now();
  constexpr int kConversions = 200;
  for (int i = 0; i < kConversions; ++i) lanyou::conversion::ConvertWmlPage(page.wml, "/");
  const double conversion_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - conversion_start).count() /
      kConversions;

  const double runtime = median(runtime_ms);
  const double plain = median(parse_ms);
  std::printf("corpus decks the page reads as they stand: %zu of %zu\n", readable.size(), pages.size());
  std::printf("median of them: %s (%zu bytes)\n", page.name.c_str(), page.size);
  std::printf("medians of %d rounds of 50 calls each, in the same page:\n", kRounds);
  std::printf("  runtime first render (deck decode and parse, first card) %7.3f ms\n", runtime);
  std::printf("  engine parse of the converted page from text           %8.3f ms\n", plain);
  std::printf("  conversion in C++ (ConvertWmlPage), for scale          %8.3f ms\n", conversion_ms);
  if (!baseline_ms.empty()) {
    std::printf("  first render of the runtime in %s: %.3f ms\n", argv[1], median(baseline_ms));
    std::printf("runtime render / that runtime's render (median of the rounds' ratios): %.2f\n", median(ratios));
  }
  if (plain > 0) std::printf("runtime render / engine parse: %.2f\n", runtime / plain);
  if (conversion_ms > 0) std::printf("runtime render / conversion: %.2f\n", runtime / conversion_ms);
  return 0;
}
