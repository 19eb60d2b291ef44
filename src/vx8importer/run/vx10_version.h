#pragma once

// The target console's release, from its well-known metadata endpoint, and
// the releases this tool can import into.

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace vx8importer {

inline const errors::Error ErrIncompatibleVX10Version("vx8importer: incompatible VX10 version");
inline const errors::Error ErrWellKnownDataEmpty("vx8importer: well-known data is empty");

// "WellKnow" (sic): the name the version check's metadata is known by;
// WellKnownURL() below builds the URL itself.
struct WellKnowMetaData {
  std::string Version;    // "version", e.g. 10.1.2508
  std::string ProductId;  // "productId"
};

// Target releases this tool imports into, oldest first; an exact text match.
std::span<const std::string_view> SupportedVX10Versions();
bool IsSupportedVX10Version(std::string_view version);

// How the well-known metadata is fetched: one request of at most `timeout`;
// a request that gets no answer at all is sent again up to `retries` more
// times, `retry_delay` apart. An answer with any status is final.
struct WellKnownFetchSettings {
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  int retries = 3;
  std::chrono::milliseconds retry_delay{std::chrono::seconds(5)};
};

class VX10VersionChecker {
 public:
  // `well_known_url` is the console base URL followed by "/console/.well-known".
  explicit VX10VersionChecker(std::string well_known_url, WellKnownFetchSettings settings = {});

  // Fetches the metadata, logs the version ("VX10 version") and fails with
  // ErrIncompatibleVX10Version unless it is a supported release.
  Status Validate() const;

  // Fetches the metadata again and returns its version; fails with
  // ErrWellKnownDataEmpty when both fields are empty.
  Result<std::string> CurrentVersion() const;

 private:
  // Failures: "fetch VX10 version: <transport>", "fetch vx10 version <body>"
  // for a status of 400 or more, "unmarshal well-known metadata: <cause>".
  Result<WellKnowMetaData> Fetch() const;

  std::string well_known_url_;
  WellKnownFetchSettings settings_;
};

// The well-known URL of the console at `base_url`, the base taken as given.
std::string WellKnownURL(std::string_view base_url);

}  // namespace vx8importer
