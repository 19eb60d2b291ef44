#pragma once

// A cpp-httplib server on a free loopback port, serving from its own thread
// until the object goes away. Routes are added through -> before requests come.

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace httptest {

class TestServer {
 public:
  // `port` 0 picks a free port.
  explicit TestServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(), int port = 0);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server* operator->() { return server_.get(); }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" with the given scheme.
  std::string url(std::string_view scheme = "http") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace httptest
