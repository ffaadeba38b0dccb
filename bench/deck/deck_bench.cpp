// Measures what the page runtime adds to each WML response in the filtering proxy: recovering
// the deck (by one scan for a well-formed deck, else with libxml2) and writing the deck element,
// beside the conversion's own time, per corpus page in one run; and decoding a WBXML deck, in
// this process and through the helper process. Start with main; every figure but the helper's
// is the best of several timed batches of processor time.
#include "bench/cpu_timing.h"
#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "deck/deck_text.h"
#include "deck/well_formed_deck.h"
#include "deck/wbxml_decoder.h"
#include "filter/wbxml_process.h"
#include "runtime/runtime_elements.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"

#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lanyou::bench::median;
using lanyou::bench::seconds_per_call;

struct PageTimes {
  std::string name;
  std::size_t size = 0;
  double convert = 0;        // ConvertWmlPage
  double recover = 0;        // recover_deck
  double elements = 0;       // recover_deck and runtime_elements, what the proxy adds
  bool well_formed = false;  // recovery took the quick way
  double parse = 0;          // libxml2 reading the deck's text into a tree and freeing it, for the slow way
};

// What recovery's libxml2 step costs at the least: xmlReadMemory of the deck's text with the
// options recovery parses with, and freeing the tree, as a fresh parser does it. When the whole
// text gives no `wml` tree (a prolog that does not parse), the text from its "<wml" on is parsed
// too, as any recovery must to find the deck.
double seconds_per_parse(const std::string& text) {
  constexpr int kRecoveryOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                   XML_PARSE_IGNORE_ENC | XML_PARSE_NOCDATA;
  auto parse = [](std::string_view part) {
    return xmlReadMemory(part.data(), static_cast<int>(part.size()), nullptr, nullptr, kRecoveryOptions);
  };
  xmlDoc* whole = parse(text);
  const xmlNode* root = whole != nullptr ? xmlDocGetRootElement(whole) : nullptr;
  const bool gives_wml = root != nullptr && std::string_view(reinterpret_cast<const char*>(root->name)) == "wml";
  xmlFreeDoc(whole);
  const std::size_t start = text.find("<wml");
  const std::string_view from_root =
      gives_wml || start == std::string::npos ? std::string_view() : std::string_view(text).substr(start);
  return seconds_per_call([&] {
    xmlFreeDoc(parse(text));
    if (!from_root.empty()) xmlFreeDoc(parse(from_root));
  });
}

PageTimes time_page(const fs::path& path) {
  const std::string page = lanyou::test_support::read_file_bytes(path);
  const lanyou::conversion::ConversionOptions options{"lanyou-res:///"};
  const std::string charset = lanyou::conversion::ConvertWmlPage(page, options).PageCharset;
  PageTimes times{path.filename().string(), page.size()};
  times.convert = seconds_per_call([&] { lanyou::conversion::ConvertWmlPage(page, options); });
  times.recover = seconds_per_call([&] { lanyou::deck::recover_deck(page, charset); });
  // As in the browser, the deck element is followed by references to the runtime's scripts.
  times.elements = seconds_per_call([&] {
    if (auto deck = lanyou::deck::recover_deck(page, charset))
      lanyou::runtime::runtime_elements(*deck, "lanyou-res:///");
  });
  const std::string text = lanyou::deck::deck_text_as_utf8(page, charset);
  times.well_formed = lanyou::deck::well_formed_deck(lanyou::deck::repair_markup(text)).has_value();
  if (!times.well_formed) times.parse = seconds_per_parse(text);
  return times;
}

constexpr int kWallRuns = 200;

double median_wall_seconds(const std::function<void()>& call) {
  std::vector<double> runs;
  call();
  for (int i = 0; i < kWallRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    call();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return median(runs);
}

// The decks recovery reads with libxml2, each beside libxml2's plain parse of its text: the
// median deck among them and the worst one by that ratio.
void print_slow_way(std::vector<PageTimes> decks) {
  if (decks.empty()) return;
  auto ratio = [](const PageTimes& times) { return times.elements / times.parse; };
  std::sort(decks.begin(), decks.end(), [&](const PageTimes& a, const PageTimes& b) { return ratio(a) < ratio(b); });
  const PageTimes& middle = decks[decks.size() / 2];
  const PageTimes& worst = decks.back();
  std::printf(
      "  decks recovered with libxml2: %zu; recovery + deck element / libxml2's parse of the same text"
      " (target: at most 2)\n",
      decks.size());
  for (const auto& [what, times] : {std::pair{"median deck", &middle}, {"worst deck", &worst}}) {
    std::printf("    %-12s %-44s %6.1f us / %6.1f us = %.2f\n", what, times->name.c_str(), times->elements * 1e6,
                times->parse * 1e6, ratio(*times));
  }
}

}  // namespace

int main() {
  const std::vector<fs::path> pages = lanyou::test_support::corpus_pages();
  if (pages.empty()) {
    std::fprintf(stderr, "%s\n", lanyou::test_support::missing_corpus_message().c_str());
    return 1;
  }
  std::vector<double> convert, recover, elements, ratios;
  std::vector<PageTimes> slow_way;
  PageTimes slowest;
  std::size_t well_formed = 0;
  for (const auto& path : pages) {
    const PageTimes times = time_page(path);
    well_formed += times.well_formed ? 1 : 0;
    convert.push_back(times.convert);
    recover.push_back(times.recover);
    elements.push_back(times.elements);
    ratios.push_back(times.elements / times.convert);
    if (times.elements > slowest.elements) slowest = times;
    if (!times.well_formed) slow_way.push_back(times);
  }
  std::printf("corpus: %zu pages, processor time per page (median over the pages)\n", pages.size());
  std::printf("  conversion (ConvertWmlPage)              %8.1f us\n", median(convert) * 1e6);
  std::printf("  deck recovery (recover_deck)              %8.1f us\n", median(recover) * 1e6);
  std::printf("  recovery + deck element (added by proxy) %8.1f us   target: under 20 us\n", median(elements) * 1e6);
  std::printf("  added / conversion, median of per-page ratios: %.2f\n", median(ratios));
  std::printf("  decks well-formed once their markup is mended, recovered by one scan: %zu of %zu\n", well_formed,
              pages.size());
  std::printf("  slowest page: %s (%zu bytes): %.1f us added beside %.1f us converting\n", slowest.name.c_str(),
              slowest.size, slowest.elements * 1e6, slowest.convert * 1e6);
  print_slow_way(slow_way);

  const std::string wbxml = lanyou::test_support::read_file_bytes(fs::path(LANYOU_WBXML_FIXTURES) / "two_cards.wmlc");
  const double decode = seconds_per_call([&] { lanyou::deck::decode_wbxml(wbxml); });
  std::printf("WBXML decoding of a %zu-byte two-card deck: %.1f us processor time in this process\n", wbxml.size(),
              decode * 1e6);
  // The helper's work lies in another process (and in the kernel's spawning of it), so both ways
  // are timed by the wall clock here, side by side.
  const fs::path helper = lanyou::filter::default_wbxml_helper();
  const double inside = median_wall_seconds([&] { lanyou::deck::decode_wbxml(wbxml); });
  const double apart = median_wall_seconds([&] { lanyou::filter::decode_wbxml_apart(wbxml, helper); });
  std::printf("  wall clock, median of %d: in this process %.1f us, through %s %.1f us (%.0fx)\n", kWallRuns,
              inside * 1e6, helper.filename().c_str(), apart * 1e6, apart / inside);
  return 0;
}
