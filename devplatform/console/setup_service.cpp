/*
 * Answers two setup routes and keeps a copy of each request as a numbered JSON file. The handler
 * passes the request to SetupRecorder::Record, which picks the next number and writes the file,
 * and then answers 200, or 500 if recording failed. Requests handled in parallel share one
 * recorder, whose mutex guards the numbering.
 */
#include "setup_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace devconsole {
namespace {

constexpr std::string_view kFilePrefix = "request-";

// Lets numbering continue after a restart: "request-0007.json" is read from behind the prefix, and
// atoi stops at the dot, giving 7. A folder that cannot be read, or holds no such file, gives 0.
// Leftover ".json.tmp" files fail the suffix test.
int HighestNumber(const std::filesystem::path& folder) {
  int highest = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kFilePrefix) || !name.ends_with(".json")) continue;
    highest = std::max(highest, std::atoi(name.c_str() + kFilePrefix.size()));
  }
  return highest;
}

Status WriteOwnerOnly(const std::filesystem::path& path, const std::string& content) {
  // Written under a temporary name and renamed, so a reader sees whole files only.
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail("create " + temporary.string() + ": " + std::strerror(errno));
  // A short write counts as a failure too; it is not continued.
  const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  // Kept because close may overwrite errno before the message is built.
  const int saved_errno = errno;
  close(fd);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return Fail("write " + path.string() + ": " + std::strerror(written ? errno : saved_errno));
  }
  return {};
}

}  // namespace

SetupRecorder::SetupRecorder(std::string folder) : folder_(std::move(folder)) {}

Result<std::string> SetupRecorder::Record(const httplib::Request& request) {
  if (folder_.empty()) return std::string();
  // Held until the file is written, so two requests cannot take the same number.
  std::lock_guard lock(mutex_);
  std::error_code error;
  // Returns true only when it created the folder, so the permissions of one that already existed
  // stay as they are.
  if (std::filesystem::create_directories(folder_, error)) {
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
  }
  if (error) return Fail("create " + folder_ + ": " + error.message());
  if (next_ == 0) next_ = HighestNumber(folder_) + 1;
  char name[32];
  // Pads to at least four digits: 12 gives request-0012.json, and 10000 simply gets longer.
  std::snprintf(name, sizeof name, "%s%04d.json", kFilePrefix.data(), next_);
  const nlohmann::json record = {{"method", request.method},
                                 {"path", request.path},
                                 {"contentType", request.get_header_value("Content-Type")},
                                 {"body", request.body}};
  const auto path = std::filesystem::path(folder_) / name;
  // The replace handler substitutes invalid UTF-8, where the default would throw. A binary body is
  // therefore recorded, but not byte for byte.
  if (auto written = WriteOwnerOnly(path, record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
      !written) {
    return Fail(written.error());
  }
  // Advanced only after success, so a failed attempt leaves no gap and its number is used again.
  ++next_;
  return path.string();
}

void MountSetupService(httplib::Server& server, SetupRecorder& recorder) {
  // Holds the recorder by reference, so the recorder must outlive the server's use of these
  // routes.
  const auto handler = [&recorder](const httplib::Request& request, httplib::Response& response) {
    const auto recorded = recorder.Record(request);
    if (!recorded) {
      std::fprintf(stderr, "setup: %s %s not recorded: %s\n", request.method.c_str(),
                   request.path.c_str(), recorded.error().message().c_str());
      response.status = 500;
      response.set_content(R"({"status":"failed to record the request"})", "application/json");
      return;
    }
    std::printf("setup: %s %s (%zu bytes)%s%s\n", request.method.c_str(), request.path.c_str(),
                request.body.size(), recorded->empty() ? "" : " recorded as ", recorded->c_str());
    std::fflush(stdout);
    response.set_content(R"({"status":"ok"})", "application/json");
  };
  server.Post("/setup/uploadcert", handler);
  server.Get("/setup/https_switch", handler);
}

}  // namespace devconsole
