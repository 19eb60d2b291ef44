#include "answering_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vx8importer::testing {

AnsweringServer::AnsweringServer(Answer answer) : answer_(std::move(answer)) {
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
}

std::vector<ReceivedRequest> AnsweringServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void AnsweringServer::Handle(const httplib::Request& request, httplib::Response& response) {
  {
    std::lock_guard lock(mu_);
    requests_.push_back({request.method, request.path, request.get_header_value("Content-Type"), request.body});
  }
  response.status = answer_.status;
  if (!answer_.location.empty()) response.set_header("Location", answer_.location);
  if (!answer_.content_type.empty()) {
    response.set_content(answer_.body, answer_.content_type.c_str());
  } else {
    response.body = answer_.body;
  }
}

HangUpServer::HangUpServer() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("test server: cannot listen on a loopback port");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) continue;
      const int conn = accept(fd_, nullptr, nullptr);
      if (conn < 0) continue;
      ++connections_;
      close(conn);
    }
  });
}

HangUpServer::~HangUpServer() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

std::string HangUpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace vx8importer::testing
