#pragma once

// The test's own view of an S3 store: requests signed with libcurl, built
// independently of the client under test, to create buckets and to read
// back what an upload stored.

#include <string>

#include "errors/error.h"

namespace s3test {

struct StoredObject {
  std::string body;
  std::string etag;
};

struct Answer {
  long status = 0;
  std::string body;
  std::string etag;
};

class SignedStore {
 public:
  SignedStore(std::string endpoint, std::string access_key_id, std::string secret_access_key)
      : endpoint_(std::move(endpoint)), access_key_id_(std::move(access_key_id)),
        secret_access_key_(std::move(secret_access_key)) {}

  Status CreateBucket(const std::string& bucket) const;
  // Fails with "<status>: <body>" when the store answers other than 200.
  Result<StoredObject> GetObject(const std::string& bucket, const std::string& key) const;
  // The raw ListMultipartUploads answer of the bucket.
  Result<std::string> ListMultipartUploads(const std::string& bucket) const;
  // One request signed for `service` ("s3", "iam"), with an optional form body.
  Result<Answer> Send(const std::string& method, const std::string& path, const std::string& service,
                      const std::string& form_body = "") const;

 private:
  std::string endpoint_;
  std::string access_key_id_;
  std::string secret_access_key_;
};

}  // namespace s3test
