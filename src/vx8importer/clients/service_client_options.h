#pragma once

// The HTTP settings the console and setup service clients share.

#include <chrono>
#include <string>

#include "common/httpclient/http_client.h"

namespace vx8importer {

// The HTTP settings shared by the console and setup service clients: one
// attempt of at most 60 seconds per request, the server certificate verified,
// and "Content-Type: application/json" on every request, with or without a
// body, as both services expect.
inline httpclient::ClientOptions ServiceClientOptions(std::string base_url) {
  httpclient::ClientOptions options;
  options.base_url = std::move(base_url);
  options.timeout = std::chrono::seconds(60);
  options.max_retries = 0;
  options.default_headers = {{"Content-Type", "application/json"}};
  return options;
}

}  // namespace vx8importer
