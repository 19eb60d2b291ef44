#pragma once

// The setup service: POST /setup/uploadcert and GET /setup/https_switch
// answer 200 and are recorded, one file per request, so tests can see what
// arrived. The upload carries a private key: the files are readable by their
// owner only and their content never goes to the log.

#include <mutex>
#include <string>

#include "errors/error.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace devconsole {

// Writes "request-0001.json", "request-0002.json", ... into a folder, each a
// JSON object with "method", "path", "contentType" and "body" (the body as
// text). Numbering goes on after the files already there.
class SetupRecorder {
 public:
  // "" records nothing.
  explicit SetupRecorder(std::string folder);
  // The file written (empty when not recording), or why it could not be.
  Result<std::string> Record(const httplib::Request& request);

 private:
  std::string folder_;
  std::mutex mutex_;
  int next_ = 0;  // 0 until the folder has been looked at
};

void MountSetupService(httplib::Server& server, SetupRecorder& recorder);

}  // namespace devconsole
