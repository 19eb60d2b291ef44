#pragma once

// Client of the platform's setup service: installs the HTTPS certificate and
// switches the installation to HTTPS.

#include <string>

#include "common/httpclient/http_client.h"
#include "errors/error.h"

namespace vx8importer {

// The certificate and its private key, PEM text as the backup holds them.
struct SSLConfigRequest {
  std::string ServerCert;  // "crt"
  std::string PrivateKey;  // "key"
};

// The setup service's answer; decoded, never looked at.
struct StatusResponse {
  std::string Status;  // "status"
};

class VantorSetupClient {
 public:
  // POST "/setup/uploadcert" with {"crt": ..., "key": ...}.
  Status PostSSLConfig(const SSLConfigRequest& request) const;
  // GET "/setup/https_switch". "Swith" (sic): the name the secure
  // connection steps know this call by.
  Status SwithHttps() const;
  // For a pre-flight: one GET of the service's root, which changes nothing;
  // any HTTP answer means the service is there. Fails only when no answer
  // comes (refused, timed out, TLS failure).
  Status CheckReachable() const;

 private:
  friend VantorSetupClient NewVantorSetupClient(std::string base_url);
  explicit VantorSetupClient(httpclient::Client client) : client_(std::move(client)) {}
  httpclient::Client client_;
};

// Both operations: only 200 succeeds (a JSON answer must decode); any other
// status fails with "unexpected status code: <code>"; a transport failure is
// returned unchanged. One request of at most 60 seconds, no retries; trailing
// "/" of `base_url` are dropped.
VantorSetupClient NewVantorSetupClient(std::string base_url);

}  // namespace vx8importer
