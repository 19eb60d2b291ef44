#pragma once

// An HTTP server on a free loopback port, in the test process, that answers
// every request with one configured answer and records what it received.

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx8importer::testing {

struct Answer {
  int status = 200;
  std::string content_type = "application/json";  // "" sends no Content-Type
  std::string body;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string content_type;
  std::string body;
};

class AnsweringServer {
 public:
  explicit AnsweringServer(Answer answer);
  ~AnsweringServer();
  AnsweringServer(const AnsweringServer&) = delete;
  AnsweringServer& operator=(const AnsweringServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  std::vector<ReceivedRequest> requests() const;

 private:
  void Handle(const httplib::Request& request, httplib::Response& response);

  Answer answer_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<ReceivedRequest> requests_;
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
