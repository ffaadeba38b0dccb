// Reading a failed load's kind from the GError the engine reports: GIO's network and TLS
// domains, libsoup's session errors and WebKit's own. Start with load_failure_of.
#include "web/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace lanyou::web {
namespace {

LoadFailure io_failure(int code) {
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED: return LoadFailure::refused;
    case G_IO_ERROR_HOST_NOT_FOUND: return LoadFailure::unknown_host;
    case G_IO_ERROR_TIMED_OUT: return LoadFailure::timed_out;
    // GIO reports a connection reset by the peer as closed (the code of a broken pipe too).
    case G_IO_ERROR_CONNECTION_CLOSED: return LoadFailure::reset;
    case G_IO_ERROR_CANCELLED: return LoadFailure::cancelled;
    default: return LoadFailure::other;
  }
}

}  // namespace

LoadFailure load_failure_of(const GError* error) {
  if (!error) return LoadFailure::other;
  // The network layer's own errors come through with their GIO domains.
  if (error->domain == G_IO_ERROR) return io_failure(error->code);
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::unknown_host;
  if (error->domain == G_TLS_ERROR) return LoadFailure::tls;
  // libsoup's session errors: the answer was not HTTP the session could follow.
  if (error->domain == g_quark_from_static_string("soup-session-error-quark"))
    return LoadFailure::protocol;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return LoadFailure::cancelled;
    return LoadFailure::other;
  }
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadFailure::policy;
  if (error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER ? LoadFailure::cancelled
                                                                  : LoadFailure::download;
  }
  return LoadFailure::other;
}

}  // namespace lanyou::web
