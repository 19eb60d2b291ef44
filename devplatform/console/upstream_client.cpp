/*
 * Sends one request through a libcurl handle of its own and collects the answer in memory.
 * SendUpstream sets the options and then blocks in curl_easy_perform, which calls ReadBody for
 * outgoing data and CollectHeader and CollectBody for what comes back. The request, its BodyPipe
 * and the header list must stay alive until that call returns, since libcurl works with pointers
 * to them.
 */
#include "upstream_client.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace devconsole {
namespace {

// Hands libcurl at most size * count bytes from the pipe; a count of 0 tells it the body has
// ended. A failed Read aborts the transfer, so SendUpstream returns an error instead of passing
// off a cut-off body as complete.
size_t ReadBody(char* buffer, size_t size, size_t count, void* pipe) {
  const auto read = static_cast<BodyPipe*>(pipe)->Read(buffer, size * count);
  return read ? *read : CURL_READFUNC_ABORT;
}

size_t CollectBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  // Any other number would make libcurl stop with a write error.
  return size * count;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Header lines arrive with their line ending, which must not become part of the value.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Called once per header line. The first colon divides name and value, so values may contain more
// of them; the blank line at the end has none and is skipped.
size_t CollectHeader(char* data, size_t size, size_t count, void* headers) {
  auto* list = static_cast<HeaderList*>(headers);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    list->clear();  // a new status line: only the final answer's headers count
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    list->emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  return size * count;
}

}  // namespace

Result<UpstreamResponse> SendUpstream(const UpstreamRequest& request) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Fail("object store: cannot create a libcurl handle");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    // Appending returns the head of the list, so ownership is released first and taken back;
    // otherwise reset would free the list still in use.
    headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
  }
  // No "Expect: 100-continue" round trip, no "Accept" of libcurl's own.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  // A name with nothing after the colon tells libcurl to leave out its own header of that name.
  headers.reset(curl_slist_append(headers.release(), "Accept:"));

  UpstreamResponse response;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // Keeps libcurl from using signals for timeouts, which would be a problem in a process with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
  // A stalled store: give up after 60 seconds without progress.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
  // NOBODY makes libcurl send HEAD and not wait for a body; setting only the method name would
  // leave it waiting for the announced length.
  if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.body != nullptr) {
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    // With the size known, libcurl sends a Content-Length instead of a chunked body, so body_size
    // must match what the pipe delivers.
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body_size));
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(handle, CURLOPT_READDATA, request.body);
    // An upload is a PUT by default; this replaces just the method name and leaves the upload
    // behaviour in place.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(handle);
  // Whatever had arrived of the answer is dropped with the local response. An HTTP status such as
  // 404 does not end up here, because libcurl reports it as a completed transfer.
  if (code != CURLE_OK) return Fail(std::string("object store: ") + curl_easy_strerror(code));
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace devconsole
