#pragma once

// Client of the VX10 console's API: asks whether the console has finished its
// first-time initialisation.

#include <string>

#include "common/httpclient/http_client.h"
#include "errors/error.h"

namespace vx8importer {

struct CheckOpInitStatusResponse {
  bool Status = false;  // "status"
};

class QelConsoleClient {
 public:
  // GET "/op/init/status" under the base URL. Only a 200 answer succeeds;
  // its body is read only when its content type names JSON, otherwise the
  // status stays false. A transport failure is returned unchanged; any other
  // status fails with "unexpected status code: <code>".
  Result<CheckOpInitStatusResponse> CheckOpInitStatus() const;

 private:
  friend QelConsoleClient NewQelConsoleClient(std::string base_url);
  explicit QelConsoleClient(httpclient::Client client) : client_(std::move(client)) {}
  httpclient::Client client_;
};

// `base_url` is the console's URL followed by "/console"; trailing "/" are
// dropped. One request per call, 60 seconds at most, no retries.
QelConsoleClient NewQelConsoleClient(std::string base_url);

}  // namespace vx8importer
