#include "signed_store.h"

#include <curl/curl.h>

#include <memory>

namespace s3test {
namespace {

std::string EscapePath(const std::string& path) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    auto slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    char* escaped = curl_easy_escape(nullptr, segment.c_str(), static_cast<int>(segment.size()));
    out += escaped;
    curl_free(escaped);
    if (slash == std::string::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

size_t Collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

}  // namespace

Status SignedStore::CreateBucket(const std::string& bucket) const {
  auto answer = Send("PUT", "/" + bucket, "s3");
  if (!answer) return Fail(answer.error());
  if (answer->status != 200) return Fail("create bucket: " + std::to_string(answer->status) + ": " + answer->body);
  return {};
}

Result<StoredObject> SignedStore::GetObject(const std::string& bucket, const std::string& key) const {
  auto answer = Send("GET", "/" + bucket + "/" + EscapePath(key), "s3");
  if (!answer) return Fail(answer.error());
  if (answer->status != 200) return Fail(std::to_string(answer->status) + ": " + answer->body);
  return StoredObject{std::move(answer->body), std::move(answer->etag)};
}

Result<std::string> SignedStore::ListMultipartUploads(const std::string& bucket) const {
  auto answer = Send("GET", "/" + bucket + "?uploads=", "s3");
  if (!answer) return Fail(answer.error());
  if (answer->status != 200) return Fail(std::to_string(answer->status) + ": " + answer->body);
  return answer->body;
}

Result<Answer> SignedStore::Send(const std::string& method, const std::string& path, const std::string& service,
                                 const std::string& form_body) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  Answer answer;
  const std::string url = endpoint_ + path;
  const std::string scope = "aws:amz:us-east-1:" + service;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
  headers = curl_slist_append(headers, form_body.empty() ? "Content-Type: application/octet-stream"
                                                         : "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  if (!form_body.empty() || method == "PUT") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form_body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(form_body.size()));
  }
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl.get(), CURLOPT_AWS_SIGV4, scope.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_USERNAME, access_key_id_.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, secret_access_key_.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  CURLcode code = curl_easy_perform(curl.get());
  curl_slist_free_all(headers);
  if (code != CURLE_OK) return Fail(std::string("harness request: ") + curl_easy_strerror(code));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  curl_header* etag = nullptr;
  if (curl_easy_header(curl.get(), "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK) answer.etag = etag->value;
  return answer;
}

}  // namespace s3test
