// The certificate that a view refused last, while its error page stands, and the key that only
// that page's "continue" link carries. Start with RefusedCertificate::refuse; web_view.cpp decides
// when a navigation may use the key.
#pragma once

#include <giomm/tlscertificate.h>

#include <string>
#include <string_view>

namespace lanyou::web {

class RefusedCertificate {
 public:
  // Remembers `certificate`, refused at `uri`, and makes a new key for the page that explains
  // it: every earlier key stops working.
  void refuse(GTlsCertificate* certificate, std::string uri);
  // The view committed a document at `uri`: the error page itself (the key stays good), or
  // another page, which ends the chance of going on.
  void committed(std::string_view uri);
  void forget();

  // The address that the error page's "continue" link follows: `prefix` with the key.
  std::string continue_uri(std::string_view prefix) const;
  // True while the error page stands and `uri` is its continue address with the current key.
  bool matches(std::string_view prefix, std::string_view uri) const;

  GTlsCertificate* certificate() const { return certificate_ ? certificate_->gobj() : nullptr; }
  const std::string& uri() const { return uri_; }

 private:
  Glib::RefPtr<Gio::TlsCertificate> certificate_;
  std::string uri_;
  std::string key_;
  // The error page has replaced the page that asked for the refused address.
  bool page_shown_ = false;
};

}  // namespace lanyou::web
