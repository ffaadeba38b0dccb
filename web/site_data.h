// The sites whose cookies the web context keeps, and clearing them: for a list where the user
// sees who holds cookies and takes them away. Start with CookieSites.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lanyou::web {

// Asks the engine, which answers later on the main loop. An answer that comes after this object
// is gone goes nowhere.
class CookieSites {
 public:
  explicit CookieSites(WebKitWebContext* context) : context_(context) {}
  ~CookieSites() { *alive_ = false; }
  CookieSites(const CookieSites&) = delete;
  CookieSites& operator=(const CookieSites&) = delete;

  // The sites (the engine's names for them: "example.com") that hold cookies, in name order.
  void list(std::function<void(std::vector<std::string> sites)> done);
  // Takes every cookie of `site` away, then calls `done`.
  void clear_site(const std::string& site, std::function<void()> done);
  // Takes every cookie of every site away.
  void clear_all(std::function<void()> done);

 private:
  WebKitWebsiteDataManager* manager() const;

  WebKitWebContext* context_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lanyou::web
