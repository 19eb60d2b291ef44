#pragma once

// HTTP peers on free loopback ports, in the test process.

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_server.h"

namespace vx8importer::testing {

struct Answer {
  int status = 200;
  std::string content_type = "application/json";  // "" sends no Content-Type
  std::string body;
  std::string location;  // "" sends no Location header
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string content_type;
  std::string body;
};

// Answers every GET and POST with one configured answer and records what it
// received.
class AnsweringServer {
 public:
  explicit AnsweringServer(Answer answer);

  // "http://127.0.0.1:<port>"
  std::string url() const { return server_.url(); }
  std::vector<ReceivedRequest> requests() const;

 private:
  void Handle(const httplib::Request& request, httplib::Response& response);

  Answer answer_;
  mutable std::mutex mu_;
  std::vector<ReceivedRequest> requests_;
  httptest::TestServer server_;  // last: stops before the members it uses go
};

// Accepts connections on a free loopback port and closes each at once,
// without an answer: what a client sees as a transport failure.
class HangUpServer {
 public:
  HangUpServer();
  ~HangUpServer();
  HangUpServer(const HangUpServer&) = delete;
  HangUpServer& operator=(const HangUpServer&) = delete;

  std::string url() const;
  int connections() const { return connections_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace vx8importer::testing
