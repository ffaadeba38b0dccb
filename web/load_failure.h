// The kind of a failed load, read from the engine's error domain and code (never from the
// wording of its message, which depends on the engine's version and language). Start with
// load_failure_of.
#pragma once

#include <glib.h>

namespace lanyou::web {

enum class LoadFailure {
  refused,            // nothing listens at the site's port
  unknown_host,       // the site's name resolves to no address
  timed_out,          // the site did not answer in time
  reset,              // the connection broke off
  tls,                // the secure connection could not be set up
  certificate,        // the site's certificate is not trusted (reported by its own event)
  cancelled,          // the load was stopped
  policy,             // the engine would not load the address (a restricted port, a download)
  download,           // a download failed
  protocol,           // the answer broke HTTP (too many redirects, a malformed answer)
  web_process_ended,  // the page was lost because its web process ended
  other,
};

// The kind that `error`, as the engine's load-failed event reports it, names; other for none.
LoadFailure load_failure_of(const GError* error);

}  // namespace lanyou::web
