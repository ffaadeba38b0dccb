// Writes and reads the Netscape bookmark file. Reading is a small tag scanner: a file is a tree of
// <DL> lists whose <DT> items are folders (<H3>) or bookmarks (<A HREF>), and real files are
// loose HTML (tags unclosed, any letter case), which a scanner takes as they come.
#include "profile/netscape_bookmarks.h"

#include <cstdlib>
#include <vector>

#include "text/ascii_text.h"
#include "text/codepage.h"
#include "text/html_escape.h"

namespace lanyou::profile {

namespace {

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    if (end == std::string_view::npos || end - i > 10) {
      out += text[i];
      continue;
    }
    const std::string_view name = text.substr(i + 1, end - i - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos" || name == "#39") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const unsigned long code = std::strtoul(std::string(name.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out += text.substr(i, end - i + 1);
        i = end;
        continue;
      }
      text::append_utf8(out, static_cast<char32_t>(code));
    } else {
      out += text.substr(i, end - i + 1);
    }
    i = end;
  }
  return out;
}

void export_folder(const Places& places, std::int64_t folder, int depth, std::string& out) {
  const std::string indent(4 * depth, ' ');
  out += indent + "<DL><p>\n";
  for (const BookmarkFolder& child : places.folders_in(folder)) {
    out += indent + "    <DT><H3>" + text::html_escaped(child.title) + "</H3>\n";
    export_folder(places, child.id, depth + 1, out);
  }
  for (const Bookmark& bookmark : places.bookmarks_in(folder)) {
    out += indent + "    <DT><A HREF=\"" + text::html_escaped(bookmark.url) + "\">" +
           text::html_escaped(bookmark.title) + "</A>\n";
  }
  out += indent + "</DL><p>\n";
}

// The value of attribute `name` inside a start tag's text, unescaped; empty when absent.
std::string attribute(std::string_view tag, std::string_view name) {
  const std::string lowered = text::ascii_lowered(tag);
  for (std::size_t at = lowered.find(name); at != std::string::npos; at = lowered.find(name, at + 1)) {
    const bool starts_word = at > 0 && (lowered[at - 1] == ' ' || lowered[at - 1] == '\t' || lowered[at - 1] == '\n');
    std::size_t i = at + name.size();
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (!starts_word || i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size()) return {};
    const char quote = tag[i] == '"' || tag[i] == '\'' ? tag[i] : '\0';
    const std::size_t begin = quote ? i + 1 : i;
    const std::size_t end = quote ? tag.find(quote, begin) : tag.find_first_of(" \t\n>", begin);
    return unescaped(tag.substr(begin, (end == std::string_view::npos ? tag.size() : end) - begin));
  }
  return {};
}

// Where `lowered_needle` next occurs in `html` from `from` on, letter case aside.
std::size_t find_ignoring_case(std::string_view html, std::size_t from, std::string_view lowered_needle) {
  for (std::size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (text::starts_with_ignoring_ascii_case(html.substr(at), lowered_needle)) return at;
  }
  return std::string_view::npos;
}

// The text from `from` to the closing tag `close` (lower case, "</a"), with tags inside it
// dropped; `end` is set past the closing tag's name.
std::string text_until(std::string_view html, std::size_t from, std::string_view close, std::size_t& end) {
  const std::size_t stop = find_ignoring_case(html, from, close);
  end = stop == std::string_view::npos ? html.size() : stop + close.size();
  std::string text;
  bool in_tag = false;
  for (char c : html.substr(from, (stop == std::string_view::npos ? html.size() : stop) - from)) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      text += c;
    }
  }
  return unescaped(text::trim_spaces_and_tabs(text));
}

bool runs_code(std::string_view url) {
  const std::string_view trimmed = text::trim_spaces_and_tabs(url);
  return text::starts_with_ignoring_ascii_case(trimmed, "javascript:") ||
         text::starts_with_ignoring_ascii_case(trimmed, "data:") ||
         text::starts_with_ignoring_ascii_case(trimmed, "vbscript:");
}

}  // namespace

std::string export_netscape_bookmarks(const Places& places) {
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n";
  export_folder(places, 0, 0, out);
  return out;
}

int import_netscape_bookmarks(std::string_view html, Places& places, std::int64_t into) {
  std::vector<std::int64_t> folders{into};
  // The folder whose name came last, until its list opens (-1: none).
  std::int64_t folder_just_named = -1;
  int added = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::size_t close = html.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = html.substr(at + 1, close - at - 1);
    const std::string name = text::ascii_lowered(tag.substr(0, tag.find_first_of(" \t\n")));
    if (name == "h3") {
      std::size_t end = 0;
      const std::string title = text_until(html, close + 1, "</h3", end);
      folder_just_named = places.add_folder(title.empty() ? "未命名文件夹" : title, folders.back());
      at = end;
    } else if (name == "dl") {
      // A list right after a folder's name holds that folder; any other list stays in the current one.
      folders.push_back(folder_just_named >= 0 ? folder_just_named : folders.back());
      folder_just_named = -1;
    } else if (name == "/dl") {
      if (folders.size() > 1) folders.pop_back();
    } else if (name == "a") {
      std::size_t end = 0;
      const std::string url = attribute(tag, "href");
      const std::string title = text_until(html, close + 1, "</a", end);
      if (!url.empty() && !runs_code(url)) {
        places.add_bookmark(title.empty() ? url : title, url, folders.back());
        ++added;
      }
      at = end > 0 ? end - 1 : close;
    }
  }
  return added;
}

}  // namespace lanyou::profile
