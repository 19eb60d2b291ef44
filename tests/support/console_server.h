#pragma once

// The console stand-in (vx8-devconsole) for one test, on free loopback ports:
// the console API and, on a second port, the setup service, whose requests
// are recorded so a test can look at them. With `object_store` set, the
// object store is mounted under "/vantor/files" (ObjectStore does that; see
// object_store.h).
//
//   auto console = testsupport::ConsoleServer::Start({.version = "10.0.2503"});
//   ASSERT_TRUE(console) << console.error().message();
//   RunTool("--baseURL", (*console)->console_url(),
//           "--vantorSetupURL", (*console)->setup_url());
//   auto requests = (*console)->SetupRequests();
//
// The test binary must be built after vx8-devconsole: add
// `add_dependencies(<test target> vx8-devconsole)`. The program is looked up
// in the build tree above the test binary, or taken from $VX8_DEVCONSOLE.

#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "scratch_dir.h"
#include "service_process.h"

namespace testsupport {

struct ObjectStoreBackend {
  std::string url;  // the moto server, "http://127.0.0.1:<port>"
  std::string access_key_id;
  std::string secret_access_key;
};

struct ConsoleServerOptions {
  // GET /console/.well-known
  std::string version = "10.1.2508";
  std::string product_id = "vx10";
  // GET /console/op/init/status (always with a JSON content type)
  bool init_status = true;
  // GET /console/op/internal/trace-log
  long long logger_max_size_mbs = 100;
  long long logger_max_age_days = 30;
  long long logger_max_backups = 10;
  std::string logger_log_level = "info";
  // Empty url: "/vantor/files" answers 503.
  ObjectStoreBackend object_store;
};

// One recorded setup request.
struct SetupRequest {
  std::string method;
  std::string path;
  std::string content_type;
  std::string body;
};

class ConsoleServer {
 public:
  static Result<std::unique_ptr<ConsoleServer>> Start(ConsoleServerOptions options = {});

  // The tool's baseURL: "http://127.0.0.1:<port>" (no trailing "/").
  std::string console_url() const { return "http://127.0.0.1:" + std::to_string(console_port_); }
  // The tool's vantorSetupURL.
  std::string setup_url() const { return "http://127.0.0.1:" + std::to_string(setup_port_); }
  int console_port() const { return console_port_; }
  int setup_port() const { return setup_port_; }
  // Where the setup requests are recorded: request-0001.json, request-0002.json, ...
  const std::string& record_dir() const { return record_dir_; }
  // The setup requests received so far, oldest first.
  Result<std::vector<SetupRequest>> SetupRequests() const;
  // The stand-in's log (one line per request; never a body), for failure messages.
  std::string Log() const { return process_->Log(); }
  // The stand-in's process, e.g. to read what processor time it has used.
  pid_t pid() const { return process_->pid(); }

 private:
  ConsoleServer() = default;
  std::unique_ptr<ScratchDir> dir_;  // outlives the process
  std::unique_ptr<ServiceProcess> process_;
  int console_port_ = 0;
  int setup_port_ = 0;
  std::string record_dir_;
};

}  // namespace testsupport
