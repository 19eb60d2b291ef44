#pragma once

// The local installation on its fixed loopback ports (devplatform/stack up),
// started in a private folder of its own for one test and stopped with
// everything in that folder when the handle goes away. The folder is where
// the importer runs: it holds TULP/mongodb-vx/mongod.properties and .env.

#include <map>
#include <memory>
#include <string>

#include "errors/error.h"
#include "program_run.h"

namespace e2e {

class Installation {
 public:
  static Result<std::unique_ptr<Installation>> Up();
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const std::string& folder() const { return folder_; }
  static std::string ConsoleUrl() { return "http://127.0.0.1:8080"; }
  static std::string SetupUrl() { return "http://127.0.0.1:30020"; }
  // Where the stack's console stand-in records the setup requests it gets.
  std::string SetupRecordDir() const { return folder_ + "/.devplatform/setup-requests"; }

  // What the stack wrote for the importer, read back for the tests' own
  // connections and for the checks that no secret reaches an output.
  const std::string& mongo_password() const { return mongo_password_; }
  const std::string& mongo_ca_file() const { return dotenv_.at("MONGOD_TLS_CA_FILE"); }
  const std::string& s3_access_key_id() const { return dotenv_.at("AWS_ACCESS_KEY_ID"); }
  const std::string& s3_secret_access_key() const { return dotenv_.at("AWS_SECRET_ACCESS_KEY"); }

  // The stack's output and service logs, for failure messages.
  std::string Logs() const;

 private:
  explicit Installation(std::string folder) : folder_(std::move(folder)) {}
  Status Start();
  Status ReadConnectionFiles();
  Result<ProgramOutcome> Stack(const std::string& command) const;

  std::string folder_;
  bool up_ = false;
  std::string up_output_;
  std::string mongo_password_;
  std::map<std::string, std::string> dotenv_;
};

}  // namespace e2e
