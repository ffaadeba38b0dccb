// Cutting a huge converted page beside its deck: never inside a tag, a quoted value, a comment or
// the text of a raw-text element, and always with the line that says so.
#include "filter/page_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace lanyou::filter {
namespace {

constexpr std::string_view kCutLine = "<p class=\"wml-cut\">";

TEST(CutConvertedPage, CutsBetweenTagsAtOrBeforeTheBound) {
  const struct {
    const char* name;
    std::string page;
    std::size_t most;
    std::string kept;  // what stands before the cut line; the page itself when nothing is cut
    bool cut;
  } cases[] = {
      {"short page", "<p>abc</p>", 64, "<p>abc</p>", false},
      {"in text", "<p>abcdefgh</p>", 6, "<p>abc", true},
      {"inside a tag", "<p>a</p><a href=\"x\">b</a>", 12, "<p>a</p>", true},
      {"a quoted \">\" is no tag's end", "<p>a</p><a title=\"1>2\" href=\"x\">b</a>", 20, "<p>a</p>", true},
      {"a comment", "<p>a</p><!-- <b> --><p>b</p>", 14, "<p>a</p>", true},
      {"the text of a script", "<p>a</p><script>if (a<b) x = '<p>';</script><p>b</p>", 30, "<p>a</p>", true},
      {"after a whole script", "<script>x='<p>'</script><p>bb</p>", 27, "<script>x='<p>'</script><p>", true},
  };
  for (const auto& c : cases) {
    std::string page = c.page;
    EXPECT_EQ(cut_converted_page(page, c.most), c.cut) << c.name;
    if (c.cut) {
      EXPECT_EQ(page.substr(0, page.find(kCutLine)), c.kept) << c.name;
      EXPECT_TRUE(page.ends_with("</p>")) << c.name;
    } else {
      EXPECT_EQ(page, c.kept) << c.name;
    }
  }
}

}  // namespace
}  // namespace lanyou::filter
