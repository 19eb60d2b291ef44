#pragma once

// One signed request to the object store on a libcurl easy handle, with its
// body in memory and its answer collected. The same exchange can be sent
// again after a transient failure (`Rewind`), and it can run on its own
// (`Perform`) or inside a multi handle beside others.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/awss3/client.h"
#include "errors/error.h"

namespace awss3 {

// Hex SHA-256 of a request body, for the x-amz-content-sha256 header.
std::string PayloadHash(std::span<const char> body);

// What one exchange sends.
struct ExchangeRequest {
  std::string method;  // "PUT", "POST" or "DELETE"
  std::string url;     // from Client::ObjectUrl
  std::string content_type;
  std::span<const char> body;  // must outlive the exchange
};

// Attempts per request: the first and two more after a transient failure.
inline constexpr int kMaxAttempts = 3;

class Exchange {
 public:
  Exchange(const Client& client, ExchangeRequest request);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  CURL* handle() const { return handle_; }

  // Sends the request, again after a transient failure, and returns the
  // outcome of the last attempt.
  Status Perform();

  // Ready for another attempt: body from the start, answer cleared.
  void Rewind();
  // The outcome once the transfer ended with `code`: success for a 2xx
  // answer without an embedded <Error>, else the transport failure or
  // "<status> <Code>: <Message>" from the store.
  Status Outcome(CURLcode code) const;
  // Worth another attempt: the connection failed or the store is busy.
  bool Transient(CURLcode code) const;
  // How long to wait before attempt `attempt` (2, 3, ...).
  static std::chrono::milliseconds Backoff(int attempt);

  const std::string& response_body() const { return response_; }
  // A header of the answer ("ETag"), or "" when absent.
  std::string ResponseHeader(const char* name) const;

 private:
  static size_t ReadBody(char* into, size_t size, size_t count, void* self);
  static int SeekBody(void* self, curl_off_t offset, int origin);
  static size_t WriteResponse(char* from, size_t size, size_t count, void* self);
  long HttpStatus() const;

  CURL* handle_;
  curl_slist* headers_ = nullptr;
  std::span<const char> body_;
  std::size_t sent_ = 0;
  std::string response_;
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace awss3
