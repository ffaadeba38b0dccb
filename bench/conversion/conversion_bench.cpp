// Measures the converter: the median time per corpus page, how the time grows with page size on
// generated decks of 1 KB to 1 MB (each with PCRE2's JIT and with its interpreter side by side in
// one run), and 1 MiB pages of text the working code page lacks against text it holds. Start
// with main; every figure is the best of several timed batches of processor time.
#include "bench/cpu_timing.h"
#include "conversion/charset.h"
#include "conversion/wml_converter.h"
#include "tests/support/corpus.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lanyou::bench::median;
using lanyou::bench::seconds_per_call;
using lanyou::conversion::ConversionOptions;
using lanyou::conversion::ConvertWmlPage;

double convert_time(const std::string& page, bool jit) {
  const ConversionOptions options{"lanyou-res:///", jit};
  return seconds_per_call([&] {
    const auto result = ConvertWmlPage(page, options);
    if (result.html.empty() && !page.empty()) std::puts("(empty result)");
  });
}

bool engines_agree(const std::string& page) {
  return ConvertWmlPage(page, ConversionOptions{"/", true}).html ==
         ConvertWmlPage(page, ConversionOptions{"/", false}).html;
}

// A UTF-8 deck of about `size` bytes: a timer card first, then cards with Chinese text, links,
// go anchors with postfields, back anchors, inputs and selects, as WAP portals wrote them.
std::string generated_deck(std::size_t size) {
  std::string deck =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\n"
      "<wml>\n<head><meta http-equiv=\"Cache-Control\" content=\"max-age=0\"/></head>\n"
      "<card id=\"start\" title=\"\xE9\xA6\x96\xE9\xA1\xB5\">\n"
      "<onevent type=\"ontimer\"><go href=\"next.wml\"/></onevent><timer value=\"100\"/>\n"
      "<p>\xE6\xAC\xA2\xE8\xBF\x8E</p>\n</card>\n";
  const std::string footer = "</wml>\n";
  for (int n = 1; deck.size() + footer.size() < size; ++n) {
    const std::string id = std::to_string(n);
    deck += "<card id=\"c" + id + "\" title=\"Card " + id +
            "\">\n<p align=\"left\">\n"
            "\xE4\xBB\x8A\xE6\x97\xA5\xE6\x96\xB0\xE9\x97\xBB " +
            id +
            ": some news text for this card.<br/>\n"
            "<a href=\"page.wml?id=" +
            id + "&amp;sid=abc\">Link " + id +
            "</a><br/>\n"
            "<input name=\"q" +
            id +
            "\" title=\"Query\" value=\"\"/>\n"
            "<select name=\"s" +
            id +
            "\"><option value=\"1\">One</option><option value=\"2\">Two</option></select>\n"
            "<anchor>Search<go href=\"search.wml?id=" +
            id +
            "\" method=\"post\">"
            "<postfield name=\"q\" value=\"$(q" +
            id + ")\"/><postfield name=\"p\" value=\"" + id +
            "\"/></go></anchor><br/>\n"
            "<anchor><prev/>Back</anchor>\n</p>\n</card>\n";
  }
  return deck + footer;
}

std::vector<std::string> corpus_pages() {
  std::vector<std::string> pages;
  for (const auto& path : lanyou::test_support::corpus_pages()) {
    std::ifstream stream(path, std::ios::binary);
    pages.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  return pages;
}

void corpus_figures() {
  const std::vector<std::string> pages = corpus_pages();
  if (pages.empty()) {
    std::printf("Corpus: %s\n", lanyou::test_support::missing_corpus_message().c_str());
    return;
  }
  std::vector<double> jit, interpreter, sizes;
  int disagreements = 0;
  for (const auto& page : pages) {
    jit.push_back(convert_time(page, true));
    interpreter.push_back(convert_time(page, false));
    sizes.push_back(static_cast<double>(page.size()));
    if (!engines_agree(page)) ++disagreements;
  }
  std::printf("Corpus: %zu pages, median size %.0f bytes\n", pages.size(), median(sizes));
  std::printf("  median page: %8.2f us with the JIT, %8.2f us interpreted (interpreted / JIT = %.2f)\n",
              median(jit) * 1e6, median(interpreter) * 1e6, median(interpreter) / median(jit));
  std::printf("  slowest page: %8.2f us with the JIT\n", *std::max_element(jit.begin(), jit.end()) * 1e6);
  std::printf("  pages whose output differs between the engines: %d\n\n", disagreements);
}

void deck_figures() {
  std::printf("Generated decks (UTF-8, timer card first):\n");
  std::printf("  %8s %12s %10s %12s %10s %14s\n", "size", "JIT", "MB/s", "interpreted", "MB/s", "same output");
  double previous_jit = 0, previous_interpreter = 0, ten_kb_jit = 0, ten_kb_interpreter = 0;
  for (std::size_t size : {1000u, 10000u, 100000u, 1000000u}) {
    const std::string deck = generated_deck(size);
    const double jit = convert_time(deck, true);
    const double interpreter = convert_time(deck, false);
    const double megabytes = static_cast<double>(deck.size()) / 1e6;
    std::printf("  %7zuK %10.1f us %10.1f %10.1f us %10.1f %14s", deck.size() / 1000, jit * 1e6, megabytes / jit,
                interpreter * 1e6, megabytes / interpreter, engines_agree(deck) ? "yes" : "NO");
    if (previous_jit > 0) {
      std::printf("   x10 size: x%.1f time (JIT), x%.1f (interpreted)", jit / previous_jit,
                  interpreter / previous_interpreter);
    }
    std::printf("\n");
    if (size == 10000u) {
      ten_kb_jit = jit;
      ten_kb_interpreter = interpreter;
    }
    if (size == 1000000u) {
      std::printf("  10 KB to 1 MB: time x%.0f for size x100 (JIT), x%.0f (interpreted); linear is x100\n",
                  jit / ten_kb_jit, interpreter / ten_kb_interpreter);
    }
    previous_jit = jit;
    previous_interpreter = interpreter;
  }
  std::printf("\n");
}

// A UTF-8 deck whose one card holds `text` repeated to 1 MiB.
std::string one_mebibyte_deck(std::string_view text) {
  std::string body;
  body.reserve((1 << 20) + text.size());
  while (body.size() < (1 << 20)) body += text;
  body.resize(1 << 20);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wml><card id=\"a\" title=\"t\"><p>" + body +
         "</p></card></wml>\n";
}

// Text GBK lacks (Hangul, malformed bytes) costs about what text it holds costs, per byte of page.
void code_page_figures() {
  struct Page {
    const char* name;
    std::string deck;
  };
  const std::vector<Page> pages = {
      {"Chinese (GBK holds it)", one_mebibyte_deck("\xE4\xBD\xA0\xE5\xA5\xBD")},
      {"Hangul (GBK lacks it)", one_mebibyte_deck("\xED\x95\x9C\xEA\xB5\xAD")},
      {"0xFF bytes (malformed UTF-8)", one_mebibyte_deck("\xFF")},
  };
  std::printf("1 MiB pages labelled UTF-8:\n  %-30s %14s %8s %16s %8s\n", "text", "decoding", "ratio", "whole page",
              "ratio");
  double decode_base = 0, page_base = 0;
  double fastest_page = 0, slowest_page = 0;
  for (const auto& page : pages) {
    const double decode = seconds_per_call([&] { lanyou::conversion::decode_utf8_page(page.deck, true); });
    const double whole = convert_time(page.deck, true);
    if (decode_base == 0) {
      decode_base = decode;
      page_base = whole;
    }
    std::printf("  %-30s %11.1f ms %7.2fx %13.1f ms %7.2fx\n", page.name, decode * 1e3, decode / decode_base,
                whole * 1e3, whole / page_base);
    fastest_page = fastest_page == 0 ? whole : std::min(fastest_page, whole);
    slowest_page = std::max(slowest_page, whole);
  }
  std::printf("  whole pages: the slowest takes %.2fx the time of the fastest (target: within 3x)\n\n",
              slowest_page / fastest_page);
}

}  // namespace

int main(int argc, char** argv) {
  // With --keep-heap the allocator keeps freed memory instead of handing it back to the kernel
  // (and taking it again, page by page, on the next conversion), as a long-running process
  // whose heap has grown does; the default shows a fresh process.
  if (argc > 1 && std::string(argv[1]) == "--keep-heap") {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    std::printf("Allocator: freed memory kept in the process\n\n");
  } else {
    std::printf("Allocator: glibc defaults\n\n");
  }
  corpus_figures();
  code_page_figures();
  deck_figures();
  return 0;
}
