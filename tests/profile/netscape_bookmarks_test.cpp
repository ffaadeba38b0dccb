// The Netscape bookmark file: what this browser writes it reads back as the same tree, and a file
// as other browsers write it comes in with its folders, titles and addresses.
#include "profile/netscape_bookmarks.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace lanyou::profile {
namespace {

// The tree below `folder` as text: "[folder]" opens a folder, "title=url" is a bookmark.
std::string tree(const Places& places, std::int64_t folder = 0) {
  std::string text;
  for (const auto& child : places.folders_in(folder)) text += "[" + child.title + " " + tree(places, child.id) + "] ";
  for (const auto& bookmark : places.bookmarks_in(folder)) text += bookmark.title + "=" + bookmark.url + " ";
  return text;
}

// A database file of its own in a temporary folder.
class Database {
 public:
  Places& places() { return places_; }

 private:
  test_support::TempDir folder_;
  Places places_{prepare_places(folder_.path() / kPlacesFileName)};
};

TEST(NetscapeBookmarks, WhatIsWrittenReadsBackAsTheSameTree) {
  Database database, other_database;
  Places& places = database.places();
  const auto wap = places.add_folder("WAP & \"手机\"");
  places.add_folder("空", wap);
  places.add_bookmark("<新闻>", "http://news.example/?a=1&b=2", wap);
  places.add_bookmark("Home", "http://wap.example/");
  const std::string file = export_netscape_bookmarks(places);
  EXPECT_TRUE(file.starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>")) << file;

  Places& other = other_database.places();
  EXPECT_EQ(import_netscape_bookmarks(file, other), 2);
  EXPECT_EQ(tree(other), tree(places));
}

TEST(NetscapeBookmarks, AFileOfAnotherBrowserComesInWithoutItsScripts) {
  const std::string file = R"html(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file. -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>
<DL><p>
    <DT><H3 ADD_DATE="1" LAST_MODIFIED="2" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>
    <DL><p>
        <dt><a href="http://wap.example/" ADD_DATE="3" ICON="data:image/png;base64,AAA">WAP &amp; more</a>
        <DT><A HREF='http://m.example/x?y=1&amp;z=2'>&#20013;&#x6587;</A>
        <DT><A HREF="javascript:alert(1)">Bookmarklet</A>
        <DT><A HREF=" data:text/html,<script>x</script>">Data</A>
    </DL><p>
    <DT><A HREF="http://top.example/"></A>
</DL>
)html";
  Database database;
  Places& places = database.places();
  EXPECT_EQ(import_netscape_bookmarks(file, places), 3);
  EXPECT_EQ(tree(places),
            "[Bookmarks Toolbar WAP & more=http://wap.example/ 中文=http://m.example/x?y=1&z=2 ] "
            "http://top.example/=http://top.example/ ");
}

}  // namespace
}  // namespace lanyou::profile
