/*
 * Performs one HTTP request per call on a fresh libcurl handle and gathers the answer into an
 * HttpResponse. Send sets the options from the request; while the transfer runs, the two callbacks
 * append body bytes and header lines to that response. A transport failure returns early with its
 * text in error and status still 0, whereas an HTTP error status counts as an ordinary answer.
 */
#include "test_http.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>

namespace devplatform_test {
namespace {

// libcurl may deliver one body in many pieces, none of them NUL-terminated, so they are appended
// by length. Returning any other count than the one received would abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* headers) {
  auto* list = static_cast<std::vector<std::pair<std::string, std::string>>*>(headers);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Each status line opens a new header block, for example the final answer after a "100
  // Continue". Clearing the list keeps only the last block's headers.
  if (line.starts_with("HTTP/")) {
    list->clear();
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    // Skips the spaces after the colon, so "Content-Length: 12" yields "12"; a header with nothing
    // after the colon yields "".
    const auto value_start = line.find_first_not_of(' ', colon + 1);
    list->emplace_back(line.substr(0, colon),
                       value_start == std::string::npos ? "" : line.substr(value_start));
  }
  return size * count;
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

HttpResponse Send(const HttpRequest& request) {
  HttpResponse response;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    // Appending returns the head of the list. release() gives up the old head first, so that reset
    // does not free a list still in use.
    headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
  }
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // libcurl keeps the pointer and does not copy the list, so headers must live until the transfer
  // is over.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
  if (request.method == "HEAD") {
    // Tells libcurl to expect no body; with HEAD set merely as a custom verb it would wait for the
    // bytes that Content-Length announces.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // Setting POSTFIELDS makes the transfer a POST, and the custom verb above still puts PUT on
    // the wire. The data is not copied, and the explicit size lets the body contain NUL bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  std::string provider;
  std::string user;
  if (request.signing) {
    // Gives "aws:amz:us-east-1:s3" for the default region. Region and service are spelled out
    // because libcurl would otherwise derive them from the host name.
    provider = "aws:amz:" + request.signing->region + ":s3";
    user = request.signing->access_key_id + ":" + request.signing->secret_access_key;
    curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, provider.c_str());
    curl_easy_setopt(handle, CURLOPT_USERPWD, user.c_str());
  }
  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    response.error = curl_easy_strerror(code);
    return response;
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::string XmlElement(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  // A plain text search: it finds the first such tag written without attributes and returns the
  // text between the tags with entities left undecoded.
  const auto start = xml.find(open);
  if (start == std::string::npos) return "";
  const auto end = xml.find("</" + name + ">", start);
  if (end == std::string::npos) return "";
  return xml.substr(start + open.size(), end - start - open.size());
}

}  // namespace devplatform_test
