#pragma once

// A throw-away moto_server on a free loopback port that checks signatures:
// moto lets the first INITIAL_NO_AUTH_ACTION_COUNT requests through
// unchecked, which are spent on creating an IAM user with an access key and
// an allow-all S3 policy; from then on every request must be signed with
// that key. The harness signs its own requests (bucket creation, reading
// objects back) with libcurl, independently of the client under test.

#include <memory>
#include <string>

#include "errors/error.h"
#include "service_process.h"

namespace s3test {

struct StoredObject {
  std::string body;
  std::string etag;
};

class MotoServer {
 public:
  static Result<std::unique_ptr<MotoServer>> Start();

  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& access_key_id() const { return access_key_id_; }
  const std::string& secret_access_key() const { return secret_access_key_; }

  Status CreateBucket(const std::string& bucket);
  // Fails with "<status>: <body>" when the store answers other than 200.
  Result<StoredObject> GetObject(const std::string& bucket, const std::string& key);
  // The raw ListMultipartUploads answer of the bucket.
  Result<std::string> ListMultipartUploads(const std::string& bucket);

 private:
  struct Answer {
    long status = 0;
    std::string body;
    std::string etag;
  };
  Result<Answer> Send(const std::string& method, const std::string& path, const std::string& service,
                      const std::string& form_body = "");
  Status SetUpSignedUser();

  int port_ = 0;
  std::unique_ptr<testsupport::ServiceProcess> process_;
  std::string access_key_id_ = "bootstrap";
  std::string secret_access_key_ = "bootstrap";
};

}  // namespace s3test
