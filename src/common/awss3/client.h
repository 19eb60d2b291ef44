#pragma once

// The object-store client: where the S3-compatible store is, in which
// region it signs, and the static credentials every request is signed with
// (AWS Signature Version 4, computed by libcurl). Addressing is path-style:
// the bucket is the first path segment under the endpoint, never part of the
// host name. Requests are made by the uploader (uploader.h).

#include <string>
#include <string_view>

#include "errors/error.h"

namespace awss3 {

class Client {
 public:
  // The endpoint requests go to, without a trailing "/".
  const std::string& endpoint() const { return endpoint_; }
  const std::string& region() const { return region_; }
  const std::string& access_key_id() const { return access_key_id_; }

  // "<endpoint>/<bucket>/<key>[?<query>]", bucket and key percent-encoded
  // segment by segment ("/" in a key stays a separator). `query` must
  // already be in canonical form: names sorted, values encoded.
  std::string ObjectUrl(std::string_view bucket, std::string_view key, std::string_view query = {}) const;
  // "<endpoint>/<bucket>[?<query>]", for a request on the bucket itself.
  std::string BucketUrl(std::string_view bucket, std::string_view query = {}) const;

 private:
  friend Result<Client> NewAWSS3Client(std::string_view, std::string_view, std::string_view, std::string_view);
  friend class Exchange;  // signs with the secret; nothing else reads it
  Client() = default;

  std::string endpoint_;
  std::string region_;
  std::string access_key_id_;
  std::string secret_access_key_;
  std::string signing_scope_;  // "aws:amz:<region>:s3" for CURLOPT_AWS_SIGV4
};

// Builds the client. An empty `base_endpoint` means the region's public S3
// endpoint. Fails with "unable to load SDK config: ..." when the region or
// the endpoint can't be used; the secret never appears in an error.
Result<Client> NewAWSS3Client(std::string_view base_endpoint, std::string_view access_key_id,
                              std::string_view secret_access_key, std::string_view region);

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9
// - _ . ~), upper-case hex, as the signature's canonical form wants it.
std::string UriEncode(std::string_view text);

}  // namespace awss3
