#include "object_store_proxy.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <thread>

#include "body_pipe.h"
#include "moto_signing.h"
#include "sigv4.h"
#include "upstream_client.h"

namespace devconsole {
namespace {

// Bytes of a request body held between the client and the store at most.
constexpr size_t kPipeCapacity = 1 << 20;

// Request headers that mean something to S3 and so travel on to the store;
// x-amz-* travel too, except the date, which the new signature replaces.
constexpr std::array<std::string_view, 12> kForwardedHeaders = {
    "cache-control", "content-disposition", "content-encoding", "content-language",
    "content-md5",   "content-type",        "expires",          "if-match",
    "if-modified-since", "if-none-match",   "if-unmodified-since", "range"};

// Answer headers that belong to one connection, not to the answer.
constexpr std::array<std::string_view, 6> kDroppedAnswerHeaders = {
    "connection", "content-length", "date", "keep-alive", "server", "transfer-encoding"};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool IsForwarded(const std::string& lower_name) {
  if (lower_name.starts_with("x-amz-")) return lower_name != "x-amz-date";
  return std::ranges::find(kForwardedHeaders, lower_name) != kForwardedHeaders.end();
}

std::string RawPath(const httplib::Request& request) {
  return request.target.substr(0, request.target.find('?'));
}

std::string RawQuery(const httplib::Request& request) {
  const auto question = request.target.find('?');
  return question == std::string::npos ? "" : request.target.substr(question + 1);
}

// The body's size from Content-Length; nullopt for a chunked body of unknown size.
std::optional<long long> DeclaredSize(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) {
    if (Lower(request.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos) {
      return std::nullopt;
    }
    return 0;
  }
  const std::string text = request.get_header_value("Content-Length");
  long long size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc() || end != text.data() + text.size() || size < 0) return std::nullopt;
  return size;
}

void Drain(const httplib::ContentReader* body) {
  if (body != nullptr) (*body)([](const char*, size_t) { return true; });
}

S3Error DigestMismatch() {
  return {400, "XAmzContentSHA256Mismatch",
          "The provided 'x-amz-content-sha256' header does not match what was computed.", {}};
}

void CopyAnswer(const UpstreamResponse& answer, bool is_head, httplib::Response& response) {
  response.status = static_cast<int>(answer.status);
  for (const auto& [name, value] : answer.headers) {
    const std::string lower = Lower(name);
    // A HEAD answer has no body, so its Content-Length (the object's size)
    // cannot be derived from the body and is kept as the store sent it.
    const bool keep = is_head && lower == "content-length";
    if (!keep && std::ranges::find(kDroppedAnswerHeaders, lower) != kDroppedAnswerHeaders.end()) continue;
    response.set_header(name, value);
  }
  response.body = answer.body;
}

}  // namespace

ObjectStoreProxy::ObjectStoreProxy(std::string store_url, Credentials credentials)
    : store_url_(std::move(store_url)), credentials_(std::move(credentials)) {
  const auto scheme_end = store_url_.find("://");
  store_host_ = scheme_end == std::string::npos ? store_url_ : store_url_.substr(scheme_end + 3);
  store_host_ = store_host_.substr(0, store_host_.find('/'));
}

void ObjectStoreProxy::Mount(httplib::Server& server) {
  const std::string pattern = std::string(kObjectStorePrefix) + R"((/[\s\S]*)?)";
  server.Get(pattern, [this](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response, nullptr);
  });
  const auto with_body = [this](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& body) { Serve(request, response, &body); };
  server.Put(pattern, with_body);
  server.Post(pattern, with_body);
  server.Delete(pattern, with_body);
}

void ObjectStoreProxy::Serve(const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader* body) const {
  const std::string path = RawPath(request);
  const auto finish = [&] {
    std::printf("object store: %s %s -> %d\n", request.method.c_str(), path.c_str(), response.status);
    std::fflush(stdout);
  };
  const auto refuse = [&](const S3Error& error) {
    Drain(body);
    RespondWithS3Error(response, error, path);
    finish();
  };
  if (store_url_.empty()) {
    return refuse({503, "ServiceUnavailable", "No object store is mounted here (start with --moto-url).", {}});
  }
  if (!path.starts_with(kObjectStorePrefix)) {
    return refuse({404, "NoSuchKey", "Objects live under /vantor/files.", {}});
  }
  const auto now = std::chrono::system_clock::now();
  const auto claim = VerifyRequest(request, credentials_, now);
  if (!claim) return refuse(claim.error());
  const auto size = body != nullptr ? DeclaredSize(request) : std::optional<long long>(0);
  if (!size) return refuse({411, "MissingContentLength", "You must provide the Content-Length HTTP header.", {}});

  // The request as the store must see it, signed with the same key for the
  // store's own check.
  std::string store_path = path.substr(kObjectStorePrefix.size());
  if (store_path.empty()) store_path = "/";
  const std::string query = sigv4::CanonicalQuery(RawQuery(request));
  const std::string amz_date = AmzDate(now);
  const std::string payload_hash = request.get_header_value("X-Amz-Content-Sha256");
  UpstreamRequest upstream{request.method, store_url_ + store_path + (query.empty() ? "" : "?" + query),
                           {}, nullptr, *size};
  sigv4::Request to_sign{request.method, MotoCanonicalPath(store_path), MotoCanonicalQuery(query), {},
                         payload_hash};
  to_sign.headers = {{"host", store_host_}, {"x-amz-content-sha256", payload_hash}, {"x-amz-date", amz_date}};
  for (const auto& [name, value] : request.headers) {
    const std::string lower = Lower(name);
    if (!IsForwarded(lower)) continue;
    upstream.headers.emplace_back(name, value);
    if (lower == "content-type" || lower == "content-md5") to_sign.headers.emplace_back(lower, value);
  }
  std::ranges::sort(to_sign.headers);
  const sigv4::Scope scope{amz_date.substr(0, 8), credentials_.region, "s3"};
  const sigv4::Authorization authorization{
      credentials_.access_key_id, scope,
      [&] {
        std::vector<std::string> names;
        for (const auto& header : to_sign.headers) names.push_back(header.first);
        return names;
      }(),
      sigv4::Signature(credentials_.secret_access_key, scope,
                       sigv4::StringToSign(amz_date, scope, sigv4::CanonicalRequest(to_sign)))};
  upstream.headers.emplace_back("Host", store_host_);
  upstream.headers.emplace_back("X-Amz-Date", amz_date);
  upstream.headers.emplace_back("Authorization", authorization.Text());

  // The body streams through a pipe while a second thread sends it on. When
  // the client promised a digest, the last bytes go out only once the digest
  // matches: on a mismatch the store sees a cut-off body and stores nothing.
  std::optional<sigv4::Sha256> digest;
  if (!claim->is_unsigned) digest.emplace();
  BodyPipe pipe(kPipeCapacity);
  if (body != nullptr) upstream.body = &pipe;
  bool mismatch = false;
  if (*size == 0) {
    // Nothing to stream: whatever body there is (a GET's, if any) is checked now.
    if (digest) {
      digest->Update(request.body.data(), request.body.size());
      if (digest->HexDigest() != claim->sha256_hex) return refuse(DigestMismatch());
    }
    pipe.Close();
  }
  std::optional<Result<UpstreamResponse>> answer;
  std::thread sender([&] {
    answer.emplace(SendUpstream(upstream));
    pipe.StopReading();
  });
  if (*size > 0) {
    long long received = 0;
    const bool complete = (*body)([&](const char* data, size_t length) {
      received += static_cast<long long>(length);
      if (digest) {
        digest->Update(data, length);
        if (received == *size && digest->HexDigest() != claim->sha256_hex) {
          mismatch = true;
          return true;
        }
      }
      pipe.Write(data, length);
      return true;
    });
    if (complete && received == *size && !mismatch) {
      pipe.Close();
    } else {
      pipe.Abort();
    }
  }
  sender.join();

  if (mismatch) {
    RespondWithS3Error(response, DigestMismatch(), path);
  } else if (!*answer) {
    RespondWithS3Error(response, {502, "ServiceUnavailable", answer->error().message(), {}}, path);
  } else {
    CopyAnswer(**answer, request.method == "HEAD", response);
  }
  finish();
}

}  // namespace devconsole
