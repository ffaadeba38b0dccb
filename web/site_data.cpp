// Cookie sites through the website data manager's asynchronous calls. Each call carries its
// answer on the heap with a token that says whether the asker still lives.
#include "web/site_data.h"

#include <algorithm>

#include "web/guarded.h"

namespace lanyou::web {

namespace {

// Lists or clears cookie sites by starting an asynchronous engine call whose user data is a heap
// Pending; the callback takes it back into a unique_ptr, which frees it. Listing and clearing one
// site share fetched_cb: an empty site means list, while a named one is looked up among the
// fetched records and handed, with the same Pending, to a remove call. Before calling the asker
// the callbacks read alive, the flag that the destructor of CookieSites sets to false.
struct Pending {
  WebKitWebsiteDataManager* manager;
  std::shared_ptr<bool> alive;
  std::string site;  // the site to clear; empty: only list
  std::function<void(std::vector<std::string>)> listed;
  std::function<void()> cleared;
};

void removed_cb(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // No error is asked for, so cleared runs whether or not the removal succeeded.
  webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
  if (*pending->alive && pending->cleared) guarded([&] { pending->cleared(); });
}

void cleared_cb(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
  if (*pending->alive && pending->cleared) guarded([&] { pending->cleared(); });
}

void fetched_cb(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GList* found = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager),
                                                          result, nullptr);
  std::vector<std::string> sites;
  // Borrows record pointers from found, which therefore must not be freed until the remove call
  // has been made.
  GList* of_site = nullptr;
  for (GList* item = found; item; item = item->next) {
    auto* data_of_site = static_cast<WebKitWebsiteData*>(item->data);
    const char* name = webkit_website_data_get_name(data_of_site);
    if (!name) continue;
    sites.emplace_back(name);
    if (!pending->site.empty() && pending->site == name)
      of_site = g_list_prepend(of_site, data_of_site);
  }
  if (!pending->site.empty()) {
    // The site's data goes now; the list holds no reference, so it is freed after the call took
    // its own.
    if (of_site) {
      // Read before the call below: arguments have no fixed order of evaluation, and after
      // pending.release() a pending->manager would go through null.
      WebKitWebsiteDataManager* data_manager = pending->manager;
      // alive is not tested here: a clearing once asked for goes ahead even if the asker is gone,
      // and only its callback is skipped.
      webkit_website_data_manager_remove(data_manager, WEBKIT_WEBSITE_DATA_COOKIES, of_site,
                                         nullptr, removed_cb, pending.release());
    } else if (*pending->alive && pending->cleared) {
      // The site held no cookies, so there is nothing to wait for and the asker is told at once.
      guarded([&] { pending->cleared(); });
    }
    g_list_free(of_site);
  } else if (*pending->alive && pending->listed) {
    std::sort(sites.begin(), sites.end());
    guarded([&] { pending->listed(std::move(sites)); });
  }
  g_list_free_full(found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

WebKitWebsiteDataManager* CookieSites::manager() const {
  return webkit_web_context_get_website_data_manager(context_);
}

void CookieSites::list(std::function<void(std::vector<std::string>)> done) {
  webkit_website_data_manager_fetch(manager(), WEBKIT_WEBSITE_DATA_COOKIES, nullptr, fetched_cb,
                                    new Pending{manager(), alive_, "", std::move(done), {}});
}

// site must not be empty: fetched_cb would take the request for a listing and not call done.
void CookieSites::clear_site(const std::string& site, std::function<void()> done) {
  webkit_website_data_manager_fetch(manager(), WEBKIT_WEBSITE_DATA_COOKIES, nullptr, fetched_cb,
                                    new Pending{manager(), alive_, site, {}, std::move(done)});
}

void CookieSites::clear_all(std::function<void()> done) {
  // A time span of 0 means cookies of any age.
  webkit_website_data_manager_clear(manager(), WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, cleared_cb,
                                    new Pending{manager(), alive_, "", {}, std::move(done)});
}

}  // namespace lanyou::web
