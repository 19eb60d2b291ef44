#include "common/awss3/exchange.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <thread>

#include "common/awss3/xml_text.h"
#include "commons/strutil/hex.h"

namespace awss3 {
namespace {

// Error answers and the answers the upload reads are a few hundred bytes;
// anything past this is not kept.
constexpr std::size_t kMaxResponseBytes = 1 << 20;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves nothing for this long has stalled.
constexpr long kStallSeconds = 60;
// libcurl asks for a body this much at a time (64 KiB by default): fewer,
// larger reads, hashes and sends, which leave more of the processor to the
// store on a host it shares (bench/README.md).
constexpr long kUploadBufferBytes = 512 * 1024;

// An ETag as S3 sends it, quoted, compared with an MD5 in lower-case hex.
bool IsETagOf(std::string_view etag, std::string_view md5_hex) {
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
  const auto same_digit = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
  return std::ranges::equal(etag, md5_hex, same_digit);
}

}  // namespace

Exchange::Exchange(Connection& connection, const Client& client, ExchangeRequest request)
    : handle_(connection.handle()), body_(std::move(request.body)), cancel_(request.cancel) {
  // The handle comes clean: the last exchange on it reset it as it ended,
  // keeping its open connection.
  curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_USERAGENT, "vx8importer");
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(handle_, CURLOPT_TCP_KEEPALIVE, 1L);
  if (cancel_ != nullptr) {
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Exchange::CheckCancel);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  }

  // libcurl signs (Signature Version 4) with the static credentials. The
  // payload hash it signs is the x-amz-content-sha256 header given here;
  // every header given here is signed too.
  curl_easy_setopt(handle_, CURLOPT_AWS_SIGV4, client.signing_scope_.c_str());
  curl_easy_setopt(handle_, CURLOPT_USERNAME, client.access_key_id_.c_str());
  curl_easy_setopt(handle_, CURLOPT_PASSWORD, client.secret_access_key_.c_str());
  headers_ = curl_slist_append(headers_, ("Content-Type: " + request.content_type).c_str());
  headers_ = curl_slist_append(headers_, ("x-amz-content-sha256: " + body_.payload_hash()).c_str());
  // libcurl would announce every uploaded body with "Expect: 100-continue"
  // and wait for the go-ahead: a round trip per part and per file for
  // nothing, since the store reads the body anyway.
  headers_ = curl_slist_append(headers_, "Expect:");
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);

  // Bodies of both methods come through ReadBody; the size is announced.
  if (request.method == "PUT") {
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  } else if (request.method == "POST") {
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  } else if (request.method == "HEAD") {
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(handle_, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
  curl_easy_setopt(handle_, CURLOPT_READFUNCTION, &Exchange::ReadBody);
  curl_easy_setopt(handle_, CURLOPT_READDATA, this);
  curl_easy_setopt(handle_, CURLOPT_SEEKFUNCTION, &Exchange::SeekBody);
  curl_easy_setopt(handle_, CURLOPT_SEEKDATA, this);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Exchange::WriteResponse);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
}

Exchange::~Exchange() {
  // The handle outlives this exchange: nothing of it may point here any
  // more, and the next exchange starts from libcurl's defaults.
  curl_easy_reset(handle_);
  curl_slist_free_all(headers_);
}

size_t Exchange::ReadBody(char* into, size_t size, size_t count, void* self) {
  auto* exchange = static_cast<Exchange*>(self);
  const auto n = static_cast<size_t>(std::min<std::uint64_t>(size * count, exchange->body_.size() - exchange->sent_));
  const std::span<char> piece(into, n);
  if (auto read = exchange->body_.ReadAt(exchange->sent_, piece); !read) {
    exchange->read_failure_ = read.error();
    return CURL_READFUNC_ABORT;
  }
  if (exchange->sent_md5_) exchange->sent_md5_->Update(std::span<const char>(piece));
  exchange->sent_ += n;
  return n;
}

int Exchange::SeekBody(void* self, curl_off_t offset, int origin) {
  auto* exchange = static_cast<Exchange*>(self);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > exchange->body_.size()) {
    return CURL_SEEKFUNC_FAIL;
  }
  if (exchange->sent_md5_) {
    // libcurl rewinds a body to send it again from the start (on a fresh
    // connection when a kept-alive one has died); the digest starts over
    // with it. It never resumes one part-way, which the digest could not
    // follow.
    if (offset != 0) return CURL_SEEKFUNC_FAIL;
    exchange->sent_md5_.emplace(digestutil::Algorithm::kMd5);
  }
  exchange->sent_ = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

size_t Exchange::WriteResponse(char* from, size_t size, size_t count, void* self) {
  auto* exchange = static_cast<Exchange*>(self);
  size_t n = size * count;
  size_t keep = std::min(n, kMaxResponseBytes - std::min(kMaxResponseBytes, exchange->response_.size()));
  exchange->response_.append(from, keep);
  return n;
}

int Exchange::CheckCancel(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(self)->Cancelled() ? 1 : 0;
}

Status Exchange::Perform() {
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1) {
      std::this_thread::sleep_for(Backoff(attempt));
      sent_ = 0;
      read_failure_.reset();
      response_.clear();
      error_buffer_[0] = '\0';
    }
    if (body_.from_file()) sent_md5_.emplace(digestutil::Algorithm::kMd5);
    CURLcode code = curl_easy_perform(handle_);
    if (sent_md5_) {
      // Bytes libcurl took and did not send (a cut-off transfer) would be
      // hashed too; such an attempt has failed anyway.
      sent_md5_hex_ = strutil::LowerHex(std::span<const unsigned char>(sent_md5_->Finish()));
      sent_md5_.reset();
    }
    const bool altered = code == CURLE_OK && Accepted() && !ETagMatchesSentBytes();
    if (attempt == kMaxAttempts || Cancelled() || !(Transient(code) || altered)) return Outcome(code);
  }
}

bool Exchange::Accepted() const {
  const long status = HttpStatus();
  // CompleteMultipartUpload can fail after its 200 has been sent; the
  // failure then is the answer's body.
  return status >= 200 && status < 300 && response_.find("<Error>") == std::string::npos;
}

bool Exchange::ETagMatchesSentBytes() const {
  if (!body_.from_file()) return true;
  const std::string etag = ResponseHeader("ETag");
  // No ETag at all is not worth another attempt; Outcome says so.
  return etag.empty() || (sent_ == body_.size() && IsETagOf(etag, sent_md5_hex_));
}

long Exchange::HttpStatus() const {
  long status = 0;
  curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

Status Exchange::Outcome(CURLcode code) const {
  if (read_failure_) return Fail(*read_failure_);
  if (code != CURLE_OK) {
    std::string text = curl_easy_strerror(code);
    if (error_buffer_[0] != '\0') text += std::string(": ") + error_buffer_;
    return Fail(text);
  }
  if (Accepted()) {
    if (!body_.from_file()) return {};
    if (ResponseHeader("ETag").empty()) return Fail("the answer has no ETag");
    if (!ETagMatchesSentBytes()) {
      return Fail("the store's ETag is not the MD5 of the bytes sent; the body was altered on the way");
    }
    return {};
  }

  const long status = HttpStatus();
  std::string text = std::to_string(status);
  auto error_code = ElementText(response_, "Code");
  auto message = ElementText(response_, "Message");
  if (error_code) text += " " + *error_code;
  if (message) text += ": " + *message;
  if (!error_code && !message && !response_.empty()) text += ": " + response_.substr(0, 200);
  return Fail(text);
}

bool Exchange::Transient(CURLcode code) const {
  switch (code) {
    case CURLE_OK: {
      const long status = HttpStatus();
      return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
    }
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}

std::chrono::milliseconds Exchange::Backoff(int attempt) {
  return std::chrono::milliseconds(200) * (1 << std::max(0, attempt - 2));
}

std::string Exchange::ResponseHeader(const char* name) const {
  curl_header* header = nullptr;
  if (curl_easy_header(handle_, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return "";
  return header->value;
}

}  // namespace awss3
