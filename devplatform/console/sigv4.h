#pragma once

// AWS Signature Version 4 as S3 uses it with header-based authorisation: the
// canonical request, the string to sign, the derived signing key and the
// signature. The stand-in uses it twice: to check what a client signed and to
// sign the request it forwards to the object store behind it.

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error.h"

namespace devconsole::sigv4 {

inline constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";

// "<date>/<region>/<service>/aws4_request"
struct Scope {
  std::string date;  // YYYYMMDD
  std::string region;
  std::string service;

  std::string Text() const;
};

// The parts of "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=...".
struct Authorization {
  std::string access_key_id;
  Scope scope;
  std::vector<std::string> signed_headers;  // lower case, as listed
  std::string signature;                    // lower-case hex

  std::string Text() const;
};

Result<Authorization> ParseAuthorization(std::string_view header);

// What the signature covers, each part exactly as it enters the canonical
// request: S3 does not normalise the path, and `query` is already canonical
// (CanonicalQuery of what the client sent, for S3 itself).
struct Request {
  std::string method;
  std::string path;
  std::string query;
  // Lower-case names of the signed headers with their values, in the order of
  // the signed-header list; several values of one name joined by ",".
  std::vector<std::pair<std::string, std::string>> headers;
  std::string payload_hash;  // the x-amz-content-sha256 value
};

// Keys and values percent-decoded and re-encoded (only A-Z a-z 0-9 - _ . ~
// stay as they are), "key=value" even for an empty value, sorted.
std::string CanonicalQuery(std::string_view raw_query);
std::string CanonicalRequest(const Request& request);
std::string StringToSign(std::string_view amz_date, const Scope& scope,
                         std::string_view canonical_request);
// Lower-case hex HMAC-SHA256 of the string to sign with the derived key.
std::string Signature(std::string_view secret_access_key, const Scope& scope,
                      std::string_view string_to_sign);

// %XX sequences replaced by their bytes; anything else kept as it is.
std::string PercentDecode(std::string_view text);

std::string Sha256Hex(std::string_view data);

// SHA-256 over data that arrives piece by piece.
class Sha256 {
 public:
  Sha256();
  void Update(const char* data, size_t size);
  // Lower-case hex; ends the computation.
  std::string HexDigest();

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};
// Comparison that takes the same time wherever the texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace devconsole::sigv4
