// A loopback HTTPS server with a self-signed certificate, for the certificate error pages: any
// GET gets one small page. Start with TlsServer's constructor.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lanyou::shell::window_tests {

class TlsServer {
 public:
  // The text of the page that the server answers with, behind its certificate.
  static constexpr const char* kPageText = "the page behind the certificate";

  // Makes the certificate (openssl) and starts the server (python3) on a free loopback port; it
  // ends itself after a minute. ok() tells whether both worked.
  TlsServer();

  bool ok() const { return ok_; }
  // "https://127.0.0.1:PORT/".
  const std::string& url() const { return url_; }
  // What the tools said on failure.
  std::string problems() const;

 private:
  test_support::TempDir folder_;
  std::string made_errors_;
  std::unique_ptr<test_support::ChildProcess> server_;
  std::string url_;
  bool ok_ = false;
};

}  // namespace lanyou::shell::window_tests
