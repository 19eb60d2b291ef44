#pragma once

// A stand-in for the platform's setup service, in the test process on a free
// loopback port: answers the certificate upload and the HTTPS switch with
// the status set for each, and records every request in arrival order.

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace settingstest {

struct SetupRequest {
  std::string method;
  std::string path;
  std::string body;
};

class SetupService {
 public:
  SetupService(int upload_status, int switch_status);
  ~SetupService();
  SetupService(const SetupService&) = delete;
  SetupService& operator=(const SetupService&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  std::vector<SetupRequest> requests() const;

 private:
  void Answer(const httplib::Request& request, httplib::Response& response, int status);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<SetupRequest> requests_;
};

}  // namespace settingstest
