#pragma once

// One signed request to the object store, sent on a kept-alive connection
// (connection_pool.h), its body read as it goes out (request_body.h) and its
// answer collected. A transient failure is tried again after a pause; a
// shared cancel flag lets the other parts of a failed upload stop early.
//
// A body read from a file is checked as it is sent: the exchange takes the
// MD5 of the bytes in the order libcurl takes them, and the store's answer
// must carry that MD5 as its ETag (S3 gives a PutObject's and an UploadPart's
// ETag as the MD5 of the bytes it received). An answer whose ETag differs
// means the body was altered on the way; the request is sent again, as after
// a transient failure, and fails once its attempts are spent.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/awss3/client.h"
#include "common/awss3/connection_pool.h"
#include "common/awss3/request_body.h"
#include "commons/digestutil/digest_stream.h"
#include "errors/error.h"

namespace awss3 {

// What one exchange sends.
struct ExchangeRequest {
  std::string method;  // "PUT", "POST", "DELETE" or "HEAD"
  std::string url;     // from Client::ObjectUrl
  std::string content_type;
  RequestBody body;  // what it refers to must outlive the exchange
  // When set and true, a transfer in progress stops and no attempt follows.
  const std::atomic<bool>* cancel = nullptr;
};

// Attempts per request: the first and two more after a transient failure.
inline constexpr int kMaxAttempts = 3;

class Exchange {
 public:
  // The exchange uses `connection` until it is destroyed.
  Exchange(Connection& connection, const Client& client, ExchangeRequest request);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Sends the request, again after a transient failure or an ETag that is
  // not the body's, and returns the outcome of the last attempt: success for
  // a 2xx answer without an embedded <Error> (and, for a body from a file,
  // with the body's MD5 as its ETag), else the body's read failure, the
  // transport failure, "<status> <Code>: <Message>" from the store, "the
  // answer has no ETag" or "the store's ETag is not the MD5 of the bytes
  // sent; the body was altered on the way".
  Status Perform();

  // The store took the request: a 2xx answer without an embedded <Error>.
  // For a body from a file, it may then hold what it received even when
  // Perform failed over the ETag.
  bool Accepted() const;

  const std::string& response_body() const { return response_; }
  // A header of the answer ("ETag"), or "" when absent.
  std::string ResponseHeader(const char* name) const;
  // The answer's HTTP status, 0 before any answer.
  long HttpStatus() const;

 private:
  static size_t ReadBody(char* into, size_t size, size_t count, void* self);
  static int SeekBody(void* self, curl_off_t offset, int origin);
  static size_t WriteResponse(char* from, size_t size, size_t count, void* self);
  static int CheckCancel(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Worth another attempt: the connection failed or the store is busy.
  bool Transient(CURLcode code) const;
  // How long to wait before attempt `attempt` (2, 3, ...).
  static std::chrono::milliseconds Backoff(int attempt);
  bool Cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }
  Status Outcome(CURLcode code) const;
  // The answer's ETag is the MD5 of the bytes sent (only for a body from a file).
  bool ETagMatchesSentBytes() const;

  CURL* handle_;
  curl_slist* headers_ = nullptr;
  RequestBody body_;
  const std::atomic<bool>* cancel_;
  std::uint64_t sent_ = 0;
  // The MD5 of the body's bytes [0, sent_), for a body from a file, while
  // an attempt runs; started afresh with each attempt and each rewind.
  std::optional<digestutil::DigestStream> sent_md5_;
  std::string sent_md5_hex_;  // once the attempt has ended
  // Why the body could not be read; the transfer was cut off for it.
  std::optional<errors::Error> read_failure_;
  std::string response_;
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace awss3
