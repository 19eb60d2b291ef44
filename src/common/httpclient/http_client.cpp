#include "common/httpclient/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "commons/strutil/ascii.h"
#include "commons/strutil/trim.h"
#include "commons/urlutil/redact.h"

namespace httpclient {

struct Client::Request {
  std::string_view method;
  std::string_view path;
  std::optional<std::string_view> body;  // set for POST only
  std::string_view content_type;
  const Headers& headers;
};

namespace {

// Clients may be constructed on several threads at once, and curl_global_init is not thread-safe
// in every libcurl build.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Contains(const Headers& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const auto& h) { return strutil::EqualFoldASCII(h.first, name); });
}

// Header names are HTTP tokens; values may not break the header line.
bool ValidHeader(std::string_view name, std::string_view value) {
  // The unsigned parameter matters: isalnum is undefined for negative char values.
  const auto token_char = [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                  std::string_view::npos;
  };
  // CR or LF would start another header, and NUL would cut the line short where it is passed as a
  // C string.
  const auto breaks_line = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return !name.empty() && std::ranges::all_of(name, token_char) &&
         std::ranges::none_of(value, breaks_line);
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Null stands for a failed allocation only if there is at least one line; Send's unconditional
// "Expect:" line guarantees that.
HeaderList MakeHeaderList(const std::vector<std::string>& lines) {
  HeaderList list;
  for (const auto& line : lines) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    // A failed append leaves the earlier nodes alone, so the owner frees them on this return.
    if (head == nullptr) return nullptr;
    if (!list) list.reset(head);  // later lines are linked into the same head
  }
  return list;
}

// The body as it arrives, up to `limit` bytes; a longer one ends the
// transfer (libcurl takes a short count as a write error).
struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool over_limit = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  const std::size_t bytes = size * count;
  if (bytes > sink->limit - sink->body.size()) {
    sink->over_limit = true;
    return 0;
  }
  sink->body.append(data, bytes);
  return bytes;
}

// 304 (Not Modified) points nowhere: it is an answer like any other status
// that is not a success, for the caller to judge.
bool IsRedirect(long status) { return status >= 300 && status < 400 && status != 304; }

// One attempt's outcome: a response, or why there is none.
struct Attempt {
  std::optional<Response> response;
  // The server sent a status line: the attempt is never repeated.
  bool answered = false;
  CURLcode code = CURLE_OK;
  std::string cause;
};

}  // namespace

Client::Client(ClientOptions options) : options_(std::move(options)) {
  options_.base_url = std::string(strutil::TrimRight(options_.base_url, '/'));
  InitCurlOnce();
}

Result<Response> Client::Get(std::string_view path, const Headers& headers) const {
  return Send(Request{"GET", path, std::nullopt, {}, headers});
}

Result<Response> Client::Post(std::string_view path, std::string_view body,
                              std::string_view content_type, const Headers& headers) const {
  return Send(Request{"POST", path, body, content_type, headers});
}

Result<Response> Client::Send(const Request& request) const {
  std::string url = options_.base_url;
  if (!request.path.starts_with('/')) url.push_back('/');
  url.append(request.path);
  const std::string shown_url = urlutil::Redacted(url);

  // Request headers win over the content type argument, which wins over the
  // client's defaults.
  Headers headers = request.headers;
  if (request.body && !request.content_type.empty() && !Contains(headers, "Content-Type")) {
    headers.emplace_back("Content-Type", std::string(request.content_type));
  }
  for (const auto& header : options_.default_headers) {
    if (!Contains(headers, header.first)) headers.push_back(header);
  }
  std::vector<std::string> lines;
  for (const auto& [name, value] : headers) {
    if (!ValidHeader(name, value)) {
      return Fail(fmt::format("{} \"{}\": invalid header {:?}", request.method, shown_url, name));
    }
    // "Name;" is libcurl's way of sending a header with an empty value.
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  // libcurl would otherwise invent a form content type and a 100-continue wait.
  if (request.body && !Contains(headers, "Content-Type")) lines.emplace_back("Content-Type:");
  lines.emplace_back("Expect:");
  const HeaderList list = MakeHeaderList(lines);
  if (!list) return Fail(fmt::format("{} \"{}\": out of memory", request.method, shown_url));

  const auto attempt_once = [&]() -> Attempt {
    CurlHandle curl(curl_easy_init());
    if (!curl) return Attempt{std::nullopt, false, CURLE_FAILED_INIT, "cannot create a transfer"};
    char error_text[CURL_ERROR_SIZE] = {};
    BodySink sink{.limit = options_.max_answer_bytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could carry the body (a private key, say) to another host.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (request.body) {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A status means the server answered; only the body went wrong.
    const bool answered = status != 0;
    if (sink.over_limit) {
      return Attempt{std::nullopt, answered, code,
                     fmt::format("the answer is longer than the limit of {} bytes", options_.max_answer_bytes)};
    }
    if (code != CURLE_OK) {
      return Attempt{std::nullopt, answered, code, error_text[0] ? error_text : curl_easy_strerror(code)};
    }
    if (IsRedirect(status)) {
      const char* target = nullptr;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
      std::string cause = fmt::format("answered with status {}, a redirect", status);
      if (target != nullptr) cause += fmt::format(" to {:?}", urlutil::Redacted(target));
      return Attempt{std::nullopt, answered, code, cause + "; redirects are not followed"};
    }
    const char* content_type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type);
    Response response{.status = status, .content_type = content_type ? content_type : "", .body = std::move(sink.body)};
    return Attempt{std::move(response), answered, CURLE_OK, {}};
  };

  const int attempts_allowed = 1 + std::max(0, options_.max_retries);
  int attempts = 0;
  for (;;) {
    Attempt attempt = attempt_once();
    ++attempts;
    if (attempt.response) return std::move(*attempt.response);
    // Only a request that got no answer at all is repeated.
    if (attempt.answered || attempts >= attempts_allowed) {
      std::string message = fmt::format("{} \"{}\": {}", request.method, shown_url, attempt.cause);
      if (attempts > 1) message += fmt::format(" (after {} attempts)", attempts);
      if (attempt.code == CURLE_OPERATION_TIMEDOUT) {
        return Fail(errors::Error::WithCause(std::move(message), ErrTimeout));
      }
      return Fail(std::move(message));
    }
    std::this_thread::sleep_for(options_.retry_delay);
  }
}

}  // namespace httpclient
