// Bookmarks, history, completion and the session on a real database file.
#include "profile/places.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace lanyou::profile {
namespace {

class PlacesTest : public ::testing::Test {
 protected:
  test_support::TempDir folder_;
  // Declared after the folder on purpose: it is opened once the folder exists and closed before
  // the folder is destroyed.
  Places places_{prepare_places(folder_.path() / kPlacesFileName)};
};

// Keeps the order, since ranking is what the completion test checks.
std::vector<std::string> urls_of(const std::vector<Completion>& completions) {
  std::vector<std::string> urls;
  for (const auto& completion : completions) urls.push_back(completion.url);
  return urls;
}

// Folder 0 is the top level, and it is also where an item goes when no folder is given.
TEST_F(PlacesTest, BookmarksLiveInFoldersAndMoveEditAndGoAway) {
  const auto wap = places_.add_folder("WAP");
  const auto news = places_.add_folder("新闻", wap);
  const auto top = places_.add_bookmark("Home", "http://wap.example/");
  const auto inside = places_.add_bookmark("今日新闻", "http://news.example/index.wml", news);
  // Only direct children are listed, so the folder inside WAP is not counted here.
  EXPECT_EQ(places_.folders_in(0).size(), 1u);
  ASSERT_EQ(places_.folders_in(wap).size(), 1u);
  EXPECT_EQ(places_.folders_in(wap)[0].title, "新闻");
  ASSERT_EQ(places_.bookmarks_in(news).size(), 1u);
  EXPECT_EQ(places_.bookmarks_in(news)[0].title, "今日新闻");

  // Replaces folder, title and address in one call, with the id choosing the bookmark.
  places_.update_bookmark({top, wap, "Home page", "http://wap.example/home.wml"});
  EXPECT_TRUE(places_.bookmarks_in(0).empty());
  ASSERT_EQ(places_.bookmarks_in(wap).size(), 1u);
  EXPECT_EQ(places_.bookmarks_in(wap)[0].url, "http://wap.example/home.wml");
  EXPECT_TRUE(places_.is_bookmarked("http://wap.example/home.wml"));

  places_.remove_folder(wap);  // with its folder and every bookmark in them
  EXPECT_TRUE(places_.folders_in(0).empty());
  EXPECT_FALSE(places_.is_bookmarked("http://wap.example/home.wml"));
  // This bookmark lay two levels down, so removal has to reach folders within folders.
  EXPECT_FALSE(places_.is_bookmarked("http://news.example/index.wml")) << inside;
}

// Four visits make three entries, because an address is stored without its card fragment.
TEST_F(PlacesTest, HistoryCountsVisitsWithCardsAsTheirDeckAndForgetsOnRequest) {
  places_.record_visit("http://wap.example/deck.wml", "", 100);
  places_.record_visit("http://wap.example/deck.wml#card2", "第二张", 200);
  // Renames the entry of the whole deck without counting as a visit: below, the count stays 2 and
  // the last visit 200.
  places_.set_title("http://wap.example/deck.wml#card3", "第三张");
  places_.record_visit("http://m.wap.example/a", "A", 300);
  // Holds both wild cards of SQL's LIKE, for the search by "%" below.
  places_.record_visit("http://other.example/100%_done", "Other", 400);

  const auto all = places_.search_history("");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].url, "http://other.example/100%_done") << "the latest first";
  EXPECT_EQ(all[2].url, "http://wap.example/deck.wml");
  EXPECT_EQ(all[2].visit_count, 2);
  EXPECT_EQ(all[2].last_visit, 200);
  EXPECT_EQ(all[2].title, "第三张");

  EXPECT_EQ(places_.search_history("第三").size(), 1u);
  // Taken as a wild card, "%" would match all three entries instead of this one.
  EXPECT_EQ(places_.search_history("%").size(), 1u) << "wild cards are taken as they are";

  places_.remove_history_entry("http://other.example/100%_done");
  EXPECT_EQ(places_.search_history("").size(), 2u);
  // The host is matched without regard to case, and both remaining entries go: wap.example and
  // m.wap.example.
  places_.remove_site("WAP.example");  // the host and the hosts below it
  EXPECT_TRUE(places_.search_history("").empty());
  // Gives clear_history something to remove, as the list is already empty.
  places_.record_visit("http://x.example/", "", 1);
  places_.clear_history();
  EXPECT_TRUE(places_.search_history("").empty());
}

TEST_F(PlacesTest, CompletionPutsWhatBeginsWithTheTypedTextFirst) {
  places_.record_visit("http://wap.example.com/news.wml", "今日新闻", 10);
  // One address visited five times, so that it outranks the single visit to wap.example.com.
  for (int i = 0; i < 5; ++i) places_.record_visit("http://www.wapforum.example/", "Forum", 20 + i);
  places_.record_visit("http://search.example/?q=wap", "Search", 30);
  places_.add_bookmark("Weather", "http://weather.example/wap");
  places_.add_bookmark("Portal", "http://wap.portal.example/");

  const struct {
    const char* typed;
    std::vector<std::string> expected;
  } cases[] = {
      // Bookmarks lead among the addresses that begin so, then the most visited; then the rest.
      {"wap",
       {"http://wap.portal.example/", "http://www.wapforum.example/", "http://wap.example.com/news.wml",
        "http://weather.example/wap", "http://search.example/?q=wap"}},
      {"http://wap.e", {"http://wap.example.com/news.wml"}},
      {"www.wapf", {"http://www.wapforum.example/"}},
      {"新闻", {"http://wap.example.com/news.wml"}},
      {"WEATHER", {"http://weather.example/wap"}},
      {"_", {}},
      {"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(urls_of(places_.complete(c.typed)), c.expected) << c.typed;
  EXPECT_TRUE(places_.complete("wap.portal")[0].bookmarked);
  // The second argument caps the list, which has five entries without it.
  EXPECT_EQ(places_.complete("wap", 2).size(), 2u);
}

// The second session is shorter than the first, so a tab left over from the first would show.
TEST_F(PlacesTest, TheSessionIsReplacedAsAWhole) {
  EXPECT_EQ(places_.load_session(), SessionTabs{});
  places_.save_session({{"http://a.example/", "http://b.example/", "http://c.example/"}, 1});
  places_.save_session({{"http://a.example/", "http://c.example/"}, 1});
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ(places_.load_session(), (SessionTabs{{"http://a.example/", "http://c.example/"}, 1}));
}

}  // namespace
}  // namespace lanyou::profile
