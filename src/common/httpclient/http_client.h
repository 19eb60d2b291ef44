#pragma once

// A small HTTP client over libcurl, shared by every caller of the console,
// the setup service and the log-configuration endpoint. TLS always verifies
// the server certificate; there is no switch to turn that off.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace httpclient {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kDefaultMaxAnswerBytes = 4 * 1024 * 1024;

struct ClientOptions {
  // Trailing "/" are removed; request paths begin with "/".
  std::string base_url;
  // Whole-request time-out (connect, send, receive).
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Further attempts after a transport failure (no response at all). A
  // response with any status code is never retried.
  int max_retries = 0;
  std::chrono::milliseconds retry_delay{0};
  // Sent with every request unless the request sets the same header.
  Headers default_headers;
  // PEM file of the certificate authorities that verify an HTTPS server;
  // "" means the system's trusted roots.
  std::string ca_file;
  // The most body bytes an answer may carry; the services answer with small
  // JSON objects, so a longer answer is a broken or hostile peer.
  std::size_t max_answer_bytes = kDefaultMaxAnswerBytes;
};

// The cause of every error from a request that ran out of time.
inline const errors::Error ErrTimeout("httpclient: request timed out");

struct Response {
  long status = 0;
  // The Content-Type header as received ("" when absent).
  std::string content_type;
  std::string body;
};

class Client {
 public:
  explicit Client(ClientOptions options);

  const std::string& base_url() const { return options_.base_url; }

  // A transport failure (no response) is an error; any other status is a
  // Response. A redirect (3xx but 304, which points nowhere) is never
  // followed: the request and its body go to the URL asked for and nowhere
  // else, and the answer is an error naming the status and the redirect's
  // target. An answer whose body exceeds
  // max_answer_bytes is an error naming the limit; the reading stops there.
  // A path without a leading "/" gets one. Errors name the method and the URL
  // (without any user information) and the transport's cause, never a header.
  Result<Response> Get(std::string_view path, const Headers& headers = {}) const;
  Result<Response> Post(std::string_view path, std::string_view body,
                        std::string_view content_type, const Headers& headers = {}) const;

 private:
  struct Request;
  Result<Response> Send(const Request& request) const;
  ClientOptions options_;
};

}  // namespace httpclient
