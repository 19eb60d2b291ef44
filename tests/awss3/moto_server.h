#pragma once

// A throw-away moto_server on a free loopback port that checks signatures:
// moto lets the first INITIAL_NO_AUTH_ACTION_COUNT requests through
// unchecked, which are spent on creating an IAM user with an access key and
// an allow-all S3 policy; from then on every request must be signed with
// that key.

#include <memory>
#include <optional>
#include <string>

#include "errors/error.h"
#include "service_process.h"
#include "signed_store.h"

namespace s3test {

class MotoServer {
 public:
  static Result<std::unique_ptr<MotoServer>> Start();

  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& access_key_id() const { return access_key_id_; }
  const std::string& secret_access_key() const { return secret_access_key_; }
  // Requests signed with the user's key.
  const SignedStore& store() const { return *store_; }

 private:
  MotoServer() = default;
  Status SetUpSignedUser();

  int port_ = 0;
  std::unique_ptr<testsupport::ServiceProcess> process_;
  std::string access_key_id_;
  std::string secret_access_key_;
  std::optional<SignedStore> store_;
};

}  // namespace s3test
