/*
 * Deletes or overwrites a single object in an S3-style store. Both public calls go through Send,
 * which uses a fresh curl handle per request and turns transport errors and refused statuses into
 * a failed Status.
 */
#include "object_edits.h"

#include <curl/curl.h>

#include <fmt/format.h>

namespace e2e {
namespace {

// One signed request with `body`; a status outside 2xx fails with it.
Status Send(const ObjectStoreAccess& store, const char* method, const std::string& bucket, const std::string& key,
            const std::string& body) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return Fail("curl_easy_init failed");
  const std::string url = fmt::format("{}/{}/{}", store.endpoint, bucket, key);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
  // The signature covers this literal in place of a hash of the body.
  headers = curl_slist_append(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Changes only the verb; POSTFIELDS below would otherwise make this a POST.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, "aws:amz:us-east-1:s3");
  curl_easy_setopt(curl, CURLOPT_USERNAME, store.access_key_id.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, store.secret_access_key.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  // With an explicit size, content holding zero bytes is sent whole instead of being cut by
  // strlen.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // Drops the response body, which curl would otherwise print to stdout.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return Fail(fmt::format("{} {}: {}", method, url, curl_easy_strerror(code)));
  // curl returns CURLE_OK even for a 403, so the status needs its own check.
  if (status < 200 || status >= 300) return Fail(fmt::format("{} {}: status {}", method, url, status));
  return {};
}

}  // namespace

Status DeleteObject(const ObjectStoreAccess& store, const std::string& bucket, const std::string& key) {
  return Send(store, "DELETE", bucket, key, "");
}

Status PutObject(const ObjectStoreAccess& store, const std::string& bucket, const std::string& key,
                 const std::string& content) {
  return Send(store, "PUT", bucket, key, content);
}

}  // namespace e2e
