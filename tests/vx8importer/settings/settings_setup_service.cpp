#include "settings_setup_service.h"

#include <gtest/gtest.h>

#include <chrono>

namespace settingstest {

SetupService::SetupService(int upload_status, int switch_status) {
  server_.Post("/setup/uploadcert", [this, upload_status](const httplib::Request& request, httplib::Response& response) {
    Answer(request, response, upload_status);
  });
  server_.Get("/setup/https_switch", [this, switch_status](const httplib::Request& request, httplib::Response& response) {
    Answer(request, response, switch_status);
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  EXPECT_GT(port_, 0) << "setup service stand-in: no port";
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only ends a server that is already running.
  while (port_ > 0 && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SetupService::~SetupService() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string SetupService::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SetupRequest> SetupService::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void SetupService::Answer(const httplib::Request& request, httplib::Response& response, int status) {
  {
    std::lock_guard lock(mu_);
    requests_.push_back({request.method, request.path, request.body});
  }
  response.status = status;
  response.set_content(status == 200 ? R"({"status":"ok"})" : R"({"status":"failed"})", "application/json");
}

}  // namespace settingstest
