#include "common/awss3/client.h"

#include <curl/curl.h>

#include <memory>

#include "commons/urlutil/redact.h"

namespace awss3 {
namespace {

errors::Error ConfigError(const std::string& why) { return errors::Error("unable to load SDK config: " + why); }

bool IsRegionName(std::string_view region) {
  if (region.empty()) return false;
  for (char c : region) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// The region's public endpoint, as the S3 client libraries resolve it.
std::string RegionalEndpoint(std::string_view region) {
  std::string domain = region.starts_with("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
  return "https://s3." + std::string(region) + "." + domain;
}

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const noexcept { curl_free(text); }
};

// An absolute http(s) URL without query, fragment or user info (credentials
// travel only in the signature). A path is kept: the store may be mounted
// below one, as the console mounts it under "/vantor/files".
Status CheckEndpoint(const std::string& endpoint) {
  // The endpoint comes from the base URL as the operator typed it, user
  // information and all.
  const std::string shown = urlutil::Redacted(endpoint);
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, endpoint.c_str(), 0) != CURLUE_OK) {
    return Fail(ConfigError("invalid endpoint \"" + shown + "\""));
  }
  auto part = [&](CURLUPart which) {
    char* text = nullptr;
    curl_url_get(url.get(), which, &text, 0);
    return std::unique_ptr<char, CurlTextDeleter>(text);
  };
  auto scheme = part(CURLUPART_SCHEME);
  std::string_view scheme_text = scheme ? scheme.get() : "";
  if (scheme_text != "http" && scheme_text != "https") {
    return Fail(ConfigError("endpoint \"" + shown + "\" is not an http or https URL"));
  }
  if (part(CURLUPART_QUERY) || part(CURLUPART_FRAGMENT) || part(CURLUPART_USER)) {
    return Fail(ConfigError("endpoint \"" + shown + "\" may hold only scheme, host, port and path"));
  }
  return {};
}

std::string WithQuery(std::string url, std::string_view query) {
  if (!query.empty()) {
    url += '?';
    url += query;
  }
  return url;
}

void EnsureCurlInitialised() {
  struct Library {
    Library() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  };
  static Library library;
}

}  // namespace

std::string UriEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string Client::ObjectUrl(std::string_view bucket, std::string_view key, std::string_view query) const {
  std::string url = endpoint_ + "/" + UriEncode(bucket) + "/";
  for (std::size_t start = 0;;) {
    std::size_t slash = key.find('/', start);
    url += UriEncode(key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    url += '/';
    start = slash + 1;
  }
  return WithQuery(std::move(url), query);
}

std::string Client::BucketUrl(std::string_view bucket, std::string_view query) const {
  return WithQuery(endpoint_ + "/" + UriEncode(bucket), query);
}

Result<Client> NewAWSS3Client(std::string_view base_endpoint, std::string_view access_key_id,
                              std::string_view secret_access_key, std::string_view region) {
  EnsureCurlInitialised();
  if (!IsRegionName(region)) return Fail(ConfigError("invalid region \"" + std::string(region) + "\""));

  Client client;
  client.region_ = region;
  client.endpoint_ = base_endpoint.empty() ? RegionalEndpoint(region) : std::string(base_endpoint);
  if (auto checked = CheckEndpoint(client.endpoint_); !checked) return Fail(checked.error());
  // Only a trailing slash goes: the bucket follows it. A doubled slash
  // inside the endpoint's path is the operator's and stays.
  if (client.endpoint_.ends_with('/')) client.endpoint_.pop_back();
  // Unsigned requests would only collect 403s file after file.
  if (access_key_id.empty()) return Fail(ConfigError("the access key id is empty"));
  if (secret_access_key.empty()) return Fail(ConfigError("the secret access key is empty"));
  client.access_key_id_ = access_key_id;
  client.secret_access_key_ = secret_access_key;
  client.signing_scope_ = "aws:amz:" + client.region_ + ":s3";
  return client;
}

}  // namespace awss3
