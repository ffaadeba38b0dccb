// Measures the WML runtime's first render in a real WebKit view beside the engine's own parse of
// the same converted page, in one run, for the median corpus page (by size, among the decks a
// page's XML parser reads as they stand) and for made-up decks of typical content from 1 KB to
// 1 MB and of 10 to 5000 small cards; given the file of another runtime script (an earlier
// build's), it times that one in the same rounds too. Start with main: it serves the decks on
// loopback, finds the median corpus deck, then times each deck in rounds (measure).
#include "bench/cpu_timing.h"
#include "bench/runtime/generated_decks.h"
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
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The deck's elements as the filter writes them into a page (the deck element with the nonce
// "bench", and its later parts for a long deck), without the script elements after them: the
// benchmark boots the runtime script itself.
std::string deck_elements(const std::string& deck_xml) {
  const std::string written = lanyou::runtime::runtime_elements(deck_xml, "/bench-scripts/", "bench");
  return std::regex_replace(written, std::regex("<script[^>]* src=[^>]*></script>"), "");
}

// One boot of a runtime script (held in window.__bench under `key`) on fresh deck elements in
// the loaded page; the runtime reports its own render time when done.
std::string boot_script(const std::string& key) {
  return R"js((function () {
    var holder = document.createElement('div');
    holder.innerHTML = window.__bench.deck;
    holder.querySelectorAll('script').forEach(function (element) {
      if (element.hasAttribute('nonce')) element.nonce = element.getAttribute('nonce');
    });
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

// Once the runtime has shown a card: its render time as it reports it, then what the screen
// shows, in the words of shown().
constexpr const char* kRendered = R"js((function () {
  var wml = window.lanyouWml;
  if (!wml) return '';
  var body = document.body, card = body.querySelector('.wml-card');
  function count(selector) { return card ? card.querySelectorAll(selector).length : -1; }
  // A select shows as a box of radio buttons or check boxes (folded into one line when it has
  // many options); the other inputs are the card's text inputs.
  return String(wml.renderMs) + ' card=' + wml.getCurrentCard() + ' links=' + count('a') +
      ' inputs=' + (count('input') - count('.wml-select input')) + ' selects=' + count('.wml-select') +
      ' softkeys=' + body.querySelectorAll('.wml-softkey').length + ' cut=' + count('.wml-cut') +
      (body.classList.contains('wml-runtime') ? ' taken' : ' not taken');
})())js";

// What kRendered says of a screen that shows `first` whole, with the page taken over.
std::string shown(const lanyou::bench::FirstCard& first) {
  return "card=" + first.id + " links=" + std::to_string(first.links) + " inputs=" + std::to_string(first.inputs) +
         " selects=" + std::to_string(first.selects) + " softkeys=" + std::to_string(first.softkeys) + " cut=0 taken";
}

struct Render {
  double ms = -1;  // negative: no card within the deadline
  std::string screen;
};

// One boot of a runtime script, the first render it reported and what it shows.
Render first_render(WebPageProbe& browser, const std::string& boot) {
  browser.evaluate(boot);
  std::string rendered;
  run_ui_loop_until([&] { return !(rendered = browser.evaluate(kRendered)).empty(); }, 30s);
  Render render;
  const auto space = rendered.find(' ');
  if (space == std::string::npos) return render;
  render.ms = std::stod(rendered.substr(0, space));
  render.screen = rendered.substr(space + 1);
  return render;
}

// The engine parsing the converted page from text, `calls` times; the mean per call.
std::string parse_batch(int calls) {
  return R"js((function () {
    var b = window.__bench, n = )js" +
         std::to_string(calls) + R"js(, t0 = performance.now();
    for (var i = 0; i < n; i++) new DOMParser().parseFromString(b.page, 'text/html').body.textContent;
    return String((performance.now() - t0) / n);
  })())js";
}

// How many rounds, boots per round and parses per round a deck gets: the page's clock ticks in
// whole milliseconds, so each round's boots and its parses should fill about 200 ms, with at
// least 2 and at most 50 calls each; a deck whose first render takes more than 25 ms gets 7
// rounds instead of 15, so that the largest decks keep the whole run within minutes.
struct Plan {
  int rounds = 15;
  int boots = 50;
  int parses = 50;
};

Plan plan_for(double render_ms, double parse_ms) {
  const auto calls = [](double ms) {
    return std::clamp(static_cast<int>(std::ceil(200.0 / std::max(ms, 0.01))), 2, 50);
  };
  return {.rounds = render_ms > 25 ? 7 : 15, .boots = calls(render_ms), .parses = calls(parse_ms)};
}

struct Figures {
  Plan plan;
  double runtime_ms = 0;
  double parse_ms = 0;
  double baseline_ms = 0;
  double to_baseline = 0;  // median of the rounds' ratios
  std::string failure;     // what went wrong, when something did
};

// Times one deck (served at `address`) in rounds on freshly loaded pages: this build's runtime
// and the earlier one (when given) boot in turns on its deck elements and, beside them, the
// engine parses the converted page from text. Every boot must show the first card as `first`
// says, or, without it, as the first boot did.
Figures measure(WebPageProbe& browser, const std::string& address, const Page& page,
                const std::optional<lanyou::bench::FirstCard>& first, const std::string& baseline_runtime) {
  const std::string converted_utf8 = to_utf8(page.converted, page.charset);
  const std::string setup = "window.__bench = {runtime: atob('" +
                            base64(std::string(lanyou::runtime::wml_runtime_text())) +
                            "'),"
                            " baseline: atob('" +
                            base64(baseline_runtime) +
                            "'),"
                            " deck: atob('" +
                            base64(deck_elements(page.deck_xml)) +
                            "'),"
                            " page: new TextDecoder().decode(Uint8Array.from(atob('" +
                            base64(converted_utf8) + "'), function (c) { return c.charCodeAt(0); }))}; 'ok'";
  Figures figures;
  // Each round starts on a freshly loaded page, so that what earlier boots left behind (their
  // listeners keep them alive) does not burden the heap, and the engine's limit on history
  // changes per page is never reached, as in a real first render.
  const auto load_fresh_page = [&] {
    if (browser.load(address) && browser.evaluate(setup) == "ok") return true;
    figures.failure = "the deck's page did not load";
    return false;
  };
  std::vector<std::string> boots = {boot_script("runtime")};
  if (!baseline_runtime.empty()) boots.push_back(boot_script("baseline"));
  std::string expected = first ? shown(*first) : std::string();
  const auto boot = [&](std::size_t which) {
    const Render render = first_render(browser, boots[which]);
    const char* const whose = which == 0 ? "this build's" : "the earlier";
    if (render.ms < 0) {
      figures.failure = std::string(whose) + " runtime did not take the page over";
    } else {
      if (expected.empty()) expected = render.screen;
      if (render.screen != expected)
        figures.failure = std::string(whose) + " runtime showed " + render.screen + ", not " + expected;
    }
    return figures.failure.empty() ? render.ms : -1;
  };

  // A first boot of each script and a few parses, to see how long the deck takes.
  if (!load_fresh_page()) return figures;
  double estimate = 0;
  for (std::size_t which = 0; which < boots.size(); ++which) {
    if (boot(which) < 0) return figures;
  }
  for (int i = 0; i < 3; ++i) {
    const double render = boot(0);
    if (render < 0) return figures;
    estimate += render / 3;
  }
  browser.evaluate(parse_batch(1));
  figures.plan = plan_for(estimate, std::stod(browser.evaluate(parse_batch(3))));

  std::vector<double> runtime_ms, baseline_ms, ratios, parse_ms;
  for (int round = 0; round < figures.plan.rounds; ++round) {
    if (!load_fresh_page()) return figures;
    std::vector<double> totals(boots.size(), 0.0);
    for (int i = 0; i < figures.plan.boots; ++i) {
      for (std::size_t turn = 0; turn < boots.size(); ++turn) {
        // Who goes first changes every time, so neither always follows the other.
        const std::size_t which = (turn + i) % boots.size();
        const double render = boot(which);
        if (render < 0) return figures;
        totals[which] += render;
      }
    }
    runtime_ms.push_back(totals[0] / figures.plan.boots);
    if (boots.size() > 1) {
      baseline_ms.push_back(totals[1] / figures.plan.boots);
      ratios.push_back(totals[1] > 0 ? totals[0] / totals[1] : 0);
    }
    parse_ms.push_back(std::stod(browser.evaluate(parse_batch(figures.plan.parses))));
  }
  figures.runtime_ms = median(runtime_ms);
  figures.parse_ms = median(parse_ms);
  if (!baseline_ms.empty()) {
    figures.baseline_ms = median(baseline_ms);
    figures.to_baseline = median(ratios);
  }
  return figures;
}

Page made_up(const std::string& name, const std::string& wml) {
  Page page{.name = name, .size = wml.size(), .wml = wml};
  const auto converted = lanyou::conversion::ConvertWmlPage(wml, "/");
  page.converted = converted.html;
  page.charset = converted.PageCharset;
  page.deck_xml = deck_xml(wml, page.charset);
  return page;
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
  for (const auto& path : lanyou::test_support::corpus_pages())
    pages.push_back(made_up(path.filename().string(), read_file(path)));
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.size < b.size; });
  const std::size_t corpus_count = pages.size();
  // The made-up decks follow the corpus, each with what its first card shows.
  std::vector<std::optional<lanyou::bench::FirstCard>> firsts(corpus_count);
  const auto add = [&](const std::string& name, const lanyou::bench::GeneratedDeck& deck) {
    pages.push_back(made_up(name, deck.wml));
    firsts.push_back(deck.first);
  };
  add("reading page, 1 KB", lanyou::bench::reading_deck(1000));
  add("reading page, 100 KB", lanyou::bench::reading_deck(100000));
  add("reading page, 1 MB", lanyou::bench::reading_deck(1000000));
  for (int count : {10, 100, 1000, 5000})
    add(std::to_string(count) + " small cards", lanyou::bench::small_cards_deck(count));

  // The handler runs on the server's thread; it only reads the pages, which are complete by now.
  OriginServer server([&pages](const Request& request) {
    const auto query = request.target.find("?i=");
    if (query == std::string::npos) return Response{.headers = {{"Content-Type", "text/plain"}}, .body = "ok"};
    const Page& page = pages.at(std::stoul(request.target.substr(query + 3)));
    return Response{.headers = {{"Content-Type", "text/html; charset=" + page.charset}},
                    .body = page.converted + lanyou::runtime::runtime_elements(page.deck_xml)};
  });
  const auto address = [&](std::size_t i) { return server.url("/runtime?i=" + std::to_string(i)); };

  WebPageProbe browser({.timeout = 30s});
  // The corpus decks the page's own parser reads as they stand; the median of them by size is
  // measured.
  std::vector<std::size_t> readable;
  for (std::size_t i = 0; i < corpus_count; ++i) {
    browser.load(address(i));
    // The runtime takes the page over a moment after it has parsed.
    if (run_ui_loop_until([&] { return browser.evaluate("typeof window.lanyouWml") == "object"; }, 1500ms))
      readable.push_back(i);
  }
  if (readable.empty()) {
    std::printf("no corpus deck could be read\n");
    return 1;
  }
  const std::size_t chosen = readable[readable.size() / 2];
  std::printf("corpus decks the page reads as they stand: %zu of %zu\n", readable.size(), corpus_count);
  std::printf("median of them: %s (%zu bytes)\n", pages[chosen].name.c_str(), pages[chosen].size);
  std::printf(
      "runtime first render (deck decoded and parsed, first card built with its softkeys) beside the\n"
      "engine's parse of the converted page from text, in the same loaded page: medians of the rounds,\n"
      "each round on a freshly loaded page, each figure a mean over the round's calls\n");
  std::printf("%-24s %9s %10s %12s %12s %8s  %s", "deck", "bytes", "page bytes", "runtime ms", "parse ms", "ratio",
              "rounds x boots, parses");
  if (!baseline_runtime.empty()) std::printf("   earlier ms  / earlier");
  std::printf("\n");
  std::vector<std::size_t> measured = {chosen};
  double median_render_ms = 0;
  for (std::size_t i = corpus_count; i < pages.size(); ++i) measured.push_back(i);
  for (std::size_t i : measured) {
    const Page& page = pages[i];
    const Figures figures = measure(browser, address(i), page, firsts[i], baseline_runtime);
    const std::string name = i == chosen ? "median corpus deck" : page.name;
    if (!figures.failure.empty()) {
      std::printf("%s: %s\n", name.c_str(), figures.failure.c_str());
      return 1;
    }
    std::printf("%-24s %9zu %10zu %12.3f %12.3f %8.2f  %2d x %2d, %2d", name.c_str(), page.size, page.converted.size(),
                figures.runtime_ms, figures.parse_ms,
                figures.parse_ms > 0 ? figures.runtime_ms / figures.parse_ms : 0.0, figures.plan.rounds,
                figures.plan.boots, figures.plan.parses);
    if (!baseline_runtime.empty()) std::printf("   %10.3f %9.2f", figures.baseline_ms, figures.to_baseline);
    std::printf("\n");
    std::fflush(stdout);
    if (i == chosen) median_render_ms = figures.runtime_ms;
  }
  if (!baseline_runtime.empty())
    std::printf("earlier: the runtime in %s; / earlier: median of the rounds' ratios of this build's render to it\n",
                argv[1]);

  const Page& page = pages[chosen];
  const auto conversion_start = std::chrono::steady_clock::now();
  constexpr int kConversions = 200;
  for (int i = 0; i < kConversions; ++i) lanyou::conversion::ConvertWmlPage(page.wml, "/");
  const double conversion_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - conversion_start).count() /
      kConversions;
  std::printf("conversion in C++ (ConvertWmlPage) of the median corpus deck, for scale: %.3f ms\n", conversion_ms);
  if (conversion_ms > 0) std::printf("its runtime render / conversion: %.2f\n", median_render_ms / conversion_ms);
  return 0;
}
