/*
 * Asks the target console for its metadata over HTTP and checks the release against a fixed list.
 * Validate and CurrentVersion each call Fetch, so each makes its own request and nothing is kept
 * between them. Fetch splits the URL, sends the request and passes the body to DecodeWellKnown.
 * Validate alone compares the version with the list; CurrentVersion returns it unchecked.
 */
#include "vx8importer/run/vx10_version.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/httpclient/http_client.h"
#include "commons/strutil/blank.h"
#include "logger/logger.h"
#include "vx8importer/clients/json_answer.h"

namespace vx8importer {
namespace {

// The array's size is part of its type, so a release added here needs the 9 raised too. Versions
// are compared as whole text: "10.1.2508" is in the list, "10.0.2508" and "10.1.2508.1" are not.
constexpr std::array<std::string_view, 9> kSupportedVX10Versions = {
    "10.0.2503", "10.0.2504", "10.0.2505", "10.0.2506", "10.0.2507",
    "10.1.2508", "10.2.2509", "10.2.2510", "10.3.2511",
};

// A key that is missing or null leaves `out` as it was and counts as success; a number such as 10
// is refused, not converted.
Status ReadText(const nlohmann::json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) return Fail(fmt::format("\"{}\" is not a text", key));
  out = it->get<std::string>();
  return {};
}

Result<WellKnowMetaData> DecodeWellKnown(std::string_view body) {
  auto json = ParseJSONAnswer(body);
  if (!json) return Fail(json.error());
  WellKnowMetaData metadata;
  // A bare null gives empty metadata, not a decoding error; Validate then fails it as incompatible
  // and CurrentVersion as empty.
  if (json->is_null()) return metadata;
  if (!json->is_object()) return Fail("the answer is not a JSON object");
  if (auto read = ReadText(*json, "version", metadata.Version); !read) return Fail(read.error());
  if (auto read = ReadText(*json, "productId", metadata.ProductId); !read) return Fail(read.error());
  return metadata;
}

}  // namespace

std::span<const std::string_view> SupportedVX10Versions() { return kSupportedVX10Versions; }

bool IsSupportedVX10Version(std::string_view version) {
  return std::ranges::find(kSupportedVX10Versions, version) != kSupportedVX10Versions.end();
}

std::string WellKnownURL(std::string_view base_url) { return fmt::format("{}/console/.well-known", base_url); }

VX10VersionChecker::VX10VersionChecker(std::string well_known_url, WellKnownFetchSettings settings)
    : well_known_url_(std::move(well_known_url)), settings_(settings) {}

Result<WellKnowMetaData> VX10VersionChecker::Fetch() const {
  // The HTTP client joins a base and a path; split the URL at its last "/"
  // so that the URL requested is exactly the well-known URL.
  const auto slash = well_known_url_.rfind('/');
  // For a URL that ends in "/console/.well-known", the base ends in "/console" and the path is
  // "/.well-known", with the slash on the path's side. A URL without a slash becomes the base,
  // with an empty path.
  const std::string base = slash == std::string::npos ? well_known_url_ : well_known_url_.substr(0, slash);
  const std::string path = slash == std::string::npos ? std::string() : well_known_url_.substr(slash);

  httpclient::ClientOptions options;
  options.base_url = base;
  options.timeout = settings_.timeout;
  options.max_retries = settings_.retries;
  options.retry_delay = settings_.retry_delay;
  const httpclient::Client client(std::move(options));

  auto response = client.Get(path);
  if (!response) return FailWrap("fetch VX10 version", response.error());
  // The body of an error answer becomes the message, trimmed of surrounding blanks. Any status
  // below 400 goes on to decoding.
  if (response->status >= 400) return Fail(fmt::format("fetch vx10 version {}", strutil::TrimSpace(response->body)));
  // The content type is not looked at: the console's answer is JSON.
  auto metadata = DecodeWellKnown(response->body);
  if (!metadata) return FailWrap("unmarshal well-known metadata", metadata.error());
  return metadata;
}

Status VX10VersionChecker::Validate() const {
  auto metadata = Fetch();
  if (!metadata) return Fail(metadata.error());
  logger::Info("VX10 version", {logger::String("version", metadata->Version)});
  // The version is logged before this check, so the log also names a release that is refused. An
  // empty version fails here too.
  if (!IsSupportedVX10Version(metadata->Version)) return Fail(ErrIncompatibleVX10Version);
  return {};
}

Result<std::string> VX10VersionChecker::CurrentVersion() const {
  auto metadata = Fetch();
  if (!metadata) return Fail(metadata.error());
  // Both fields must be empty to fail: an answer with a product id but no version passes, and an
  // empty string is returned.
  if (metadata->Version.empty() && metadata->ProductId.empty()) return Fail(ErrWellKnownDataEmpty);
  return metadata->Version;
}

}  // namespace vx8importer
