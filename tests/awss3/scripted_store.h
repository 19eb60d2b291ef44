#pragma once

// An S3 endpoint in the test's own process whose answers the test scripts.
// It records every request and answers as S3 would (an UploadId, each
// PUT's ETag the MD5 of the body it received, 200 for a completion, 204 for
// an abort or a delete) unless the test's script answers first. The script runs on the server's threads as each
// request arrives, so it can also hold a request back or change the file
// being uploaded at a chosen step. Signatures are not checked.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "errors/error.h"

namespace httplib {
class Server;
}

namespace s3test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // as sent, without "?"
  bool expect_continue = false;  // asked "Expect: 100-continue"
  int client_port = 0;           // one per connection
  std::string body;

  // The partNumber of an UploadPart; 0 for any other request.
  int PartNumber() const;
};

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::string etag;  // the ETag header, "" for none
};

class ScriptedStore {
 public:
  // nullopt: the store's default answer.
  using Script = std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)>;

  static Result<std::unique_ptr<ScriptedStore>> Start(Script script = {});
  ~ScriptedStore();

  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Every request so far, in the order they arrived.
  std::vector<RecordedRequest> Requests() const;
  // The ETag the store gives a PUT of `body`: its MD5 in quotes.
  static std::string ETagOf(std::string_view body);

 private:
  ScriptedStore() = default;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  Script script_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace s3test
