/*
 * Decides whether a request carries a valid signature by recomputing that signature from the
 * request and the configured secret. VerifyRequest runs its checks in a fixed order: Authorization
 * header, key id, time, scope, signed headers, payload hash and finally the signature, and the
 * first failure becomes the S3Error returned. Later checks lean on earlier ones, for example the
 * date slice on the parsed timestamp. The sigv4 functions do the parsing and hashing, while the
 * helpers here extract the raw pieces of the request they need. No state is kept between calls,
 * and the caller passes in the current time.
 */
#include "request_verifier.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

#include "sigv4.h"

namespace devconsole {
namespace {

// Applies in both directions, so a client clock may run ahead or behind by this much; a difference
// of exactly 15 minutes still passes.
constexpr auto kAllowedSkew = std::chrono::minutes(15);

S3Error AccessDenied(std::string message) { return {403, "AccessDenied", std::move(message), {}}; }
S3Error Malformed(std::string message) {
  return {400, "AuthorizationHeaderMalformed", std::move(message), {}};
}

// Accepts just the 16-character form, such as 19700101T000000Z. The length and the positions of T
// and Z are checked first because strptime alone also takes shorter numbers. The fields are read
// as UTC through timegm, so the server's time zone has no influence.
std::optional<std::chrono::system_clock::time_point> ParseAmzDate(const std::string& text) {
  std::tm tm{};
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
  const char* end = strptime(text.c_str(), "%Y%m%dT%H%M%SZ", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Takes upper and lower case digits alike; VerifyRequest lowers the case for the claim afterwards.
bool IsSha256Hex(const std::string& text) {
  return text.size() == 64 &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Every value of the header, in order, joined by ",".
std::string HeaderValues(const httplib::Request& request, const std::string& name) {
  std::string joined;
  // The header map compares names without regard to case, so the lower-case names of the
  // signed-header list find headers sent in any spelling. An absent header gives an empty range
  // and thus an empty string.
  const auto [first, last] = request.headers.equal_range(name);
  for (auto it = first; it != last; ++it) joined += (it == first ? "" : ",") + it->second;
  return joined;
}

// Cut from the target as received, not from the decoded path, because the client signed the
// encoded bytes. Without a '?', find gives npos and the whole target is the path: "/b/a%20c?x=1"
// gives "/b/a%20c".
std::string RawPath(const httplib::Request& request) {
  return request.target.substr(0, request.target.find('?'));
}

std::string RawQuery(const httplib::Request& request) {
  const auto question = request.target.find('?');
  return question == std::string::npos ? "" : request.target.substr(question + 1);
}

}  // namespace

// Formats in UTC, the inverse of ParseAmzDate at whole seconds; the epoch gives 19700101T000000Z.
std::string AmzDate(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  // 16 characters and the terminating zero.
  char text[17];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

std::expected<PayloadClaim, S3Error> VerifyRequest(const httplib::Request& request,
                                                   const Credentials& credentials,
                                                   std::chrono::system_clock::time_point now) {
  if (!request.has_header("Authorization")) {
    return std::unexpected(AccessDenied("Access Denied: the request is not signed"));
  }
  const auto auth = sigv4::ParseAuthorization(request.get_header_value("Authorization"));
  if (!auth) return std::unexpected(Malformed(auth.error().message()));
  // Checked before any hashing: a signature made with another key could not match the one secret
  // held here.
  if (auth->access_key_id != credentials.access_key_id) {
    return std::unexpected(S3Error{403, "InvalidAccessKeyId",
                                   "The AWS Access Key Id you provided does not exist in our records.",
                                   {{"AWSAccessKeyId", auth->access_key_id}}});
  }

  const std::string amz_date = request.get_header_value("X-Amz-Date");
  const auto signed_at = ParseAmzDate(amz_date);
  if (!signed_at) {
    return std::unexpected(AccessDenied("AWS authentication requires a valid x-amz-date header"));
  }
  // Limits how long a captured signed request stays usable. The answer carries both times, so a
  // client can see how far its clock is off.
  if (*signed_at > now + kAllowedSkew || *signed_at < now - kAllowedSkew) {
    return std::unexpected(S3Error{403, "RequestTimeTooSkewed",
                                   "The difference between the request time and the current time "
                                   "is too large.",
                                   {{"RequestTime", amz_date}, {"ServerTime", AmzDate(now)}}});
  }
  // The signing key is derived from the scope date, so it has to be the day of the timestamp:
  // 19700101T000000Z needs the scope date 19700101. The slice is within bounds because
  // ParseAmzDate accepted only 16 characters.
  if (auth->scope.date != amz_date.substr(0, 8)) {
    return std::unexpected(Malformed("Invalid credential date. Date is not the same as X-Amz-Date."));
  }
  if (auth->scope.region != credentials.region) {
    return std::unexpected(Malformed("the region '" + auth->scope.region + "' is wrong; expecting '" +
                                     credentials.region + "'"));
  }
  if (auth->scope.service != "s3") {
    return std::unexpected(Malformed("the service '" + auth->scope.service + "' is wrong; expecting 's3'"));
  }
  // Ties the signature to the host it was made for. ParseAuthorization has lowered the names, so a
  // plain comparison is enough.
  if (std::ranges::find(auth->signed_headers, "host") == auth->signed_headers.end()) {
    return std::unexpected(Malformed("SignedHeaders must include host"));
  }

  const std::string payload_hash = request.get_header_value("X-Amz-Content-Sha256");
  PayloadClaim claim;
  if (payload_hash.empty()) {
    return std::unexpected(S3Error{400, "InvalidRequest",
                                   "Missing required header for this request: x-amz-content-sha256",
                                   {}});
  }
  // The claim is only recorded here; comparing the body with it is left to the caller, since this
  // function never reads the body.
  if (payload_hash == sigv4::kUnsignedPayload) {
    claim.is_unsigned = true;
  } else if (payload_hash.starts_with("STREAMING-")) {
    return std::unexpected(S3Error{501, "NotImplemented",
                                   "aws-chunked bodies are not supported here; send "
                                   "UNSIGNED-PAYLOAD or the body's SHA-256",
                                   {}});
  } else if (IsSha256Hex(payload_hash)) {
    // Lowered so that it can be compared directly with the output of Sha256Hex or
    // Sha256::HexDigest. The canonical request below still uses the header as sent, because that
    // spelling is what the client signed.
    claim.sha256_hex = payload_hash;
    std::ranges::transform(claim.sha256_hex, claim.sha256_hex.begin(),
                           [](unsigned char c) { return std::tolower(c); });
  } else {
    return std::unexpected(S3Error{400, "InvalidArgument",
                                   "x-amz-content-sha256 must be UNSIGNED-PAYLOAD, "
                                   "STREAMING-AWS4-HMAC-SHA256-PAYLOAD, or a valid sha256 value.",
                                   {}});
  }

  sigv4::Request canonical{request.method, RawPath(request), sigv4::CanonicalQuery(RawQuery(request)), {},
                           payload_hash};
  // Follows the client's own order, which the canonical request repeats. A listed header that did
  // not arrive enters with an empty value, so the signature fails if the client had signed a value
  // for it.
  for (const auto& name : auth->signed_headers) {
    canonical.headers.emplace_back(name, HeaderValues(request, name));
  }
  const std::string canonical_request = sigv4::CanonicalRequest(canonical);
  const std::string string_to_sign = sigv4::StringToSign(amz_date, auth->scope, canonical_request);
  const std::string expected = sigv4::Signature(credentials.secret_access_key, auth->scope, string_to_sign);
  // The details show the client the texts computed here, so it can find the first difference from
  // its own. The expected signature is not among them.
  if (!sigv4::ConstantTimeEquals(expected, auth->signature)) {
    return std::unexpected(S3Error{403, "SignatureDoesNotMatch",
                                   "The request signature we calculated does not match the "
                                   "signature you provided. Check your key and signing method.",
                                   {{"AWSAccessKeyId", auth->access_key_id},
                                    {"StringToSign", string_to_sign},
                                    {"SignatureProvided", auth->signature},
                                    {"CanonicalRequest", canonical_request}}});
  }
  return claim;
}

}  // namespace devconsole
