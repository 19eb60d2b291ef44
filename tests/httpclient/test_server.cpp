/*
 * Binds the port before starting the serving thread, so the URL is known as soon as construction
 * ends; destruction stops the server, then joins the thread.
 */
#include "test_server.h"

#include <chrono>
#include <cstdlib>

namespace httptest {

TestServer::TestServer(std::unique_ptr<httplib::Server> server, int port) : server_(std::move(server)) {
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) std::abort();  // a test without its server can't say anything useful
  // listen_after_bind blocks until stop, hence the thread. Construction ends only once the server
  // reports that it is running.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  server_->stop();
  thread_.join();
}

std::string TestServer::url(std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace httptest
