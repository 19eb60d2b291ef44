#include "console_server.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Relative on purpose: it is joined to one parent folder after another.
constexpr const char* kProgram = "devplatform/console/vx8-devconsole";

// $VX8_DEVCONSOLE, or the build tree's program found by walking up from this
// test binary (build/tests/<area>/<binary> -> build/devplatform/console/...).
Result<std::string> FindProgram() {
  // An empty variable counts as unset. A given path is returned unchecked, so a wrong one shows up
  // only when the process is started.
  if (const char* given = std::getenv("VX8_DEVCONSOLE"); given != nullptr && *given != '\0') {
    return std::string(given);
  }
  std::error_code error;
  // If the link cannot be read, the path is empty and the loop is skipped, which leads to the
  // failure below.
  fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  // For /w/build/tests/redis/t the folders tried are /w/build/tests/redis, /w/build/tests,
  // /w/build and /w; the root itself is not tried.
  for (; !error && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    const fs::path candidate = dir / kProgram;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return Fail(std::string("vx8-devconsole not found above the test binary; build the target "
                          "vx8-devconsole or set VX8_DEVCONSOLE"));
}

// A file that cannot be opened gives an empty string, which SetupRequests then rejects as not
// being JSON.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Result<std::unique_ptr<ConsoleServer>> ConsoleServer::Start(ConsoleServerOptions options) {
  const auto program = FindProgram();
  if (!program) return FailWrap("start console stand-in", program.error());
  auto dir = ScratchDir::Create("console");
  if (!dir) return FailWrap("start console stand-in", dir.error());

  // The constructor is private, so make_unique cannot call it.
  std::unique_ptr<ConsoleServer> server(new ConsoleServer());
  server->console_port_ = FreeTcpPort();
  server->setup_port_ = FreeTcpPort();
  server->record_dir_ = (*dir)->File("setup-requests");
  // Port 0 means none was found. The two searches are independent and could give the same number,
  // which two listeners cannot share.
  if (server->console_port_ == 0 || server->setup_port_ == 0 ||
      server->console_port_ == server->setup_port_) {
    return Fail("start console stand-in: no two free ports");
  }
  ProcessLaunch launch;
  // The init status is spelled out because to_string on a bool would give 1 or 0.
  launch.argv = {*program,
               "--console-port=" + std::to_string(server->console_port_),
               "--setup-port=" + std::to_string(server->setup_port_),
               "--version=" + options.version,
               "--product-id=" + options.product_id,
               std::string("--init-status=") + (options.init_status ? "true" : "false"),
               "--logger-max-size-mbs=" + std::to_string(options.logger_max_size_mbs),
               "--logger-max-age-days=" + std::to_string(options.logger_max_age_days),
               "--logger-max-backups=" + std::to_string(options.logger_max_backups),
               "--logger-log-level=" + options.logger_log_level,
               "--record-dir=" + server->record_dir_};
  if (!options.object_store.url.empty()) {
    launch.argv.push_back("--moto-url=" + options.object_store.url);
    launch.argv.push_back("--access-key-id=" + options.object_store.access_key_id);
    // The secret goes through the environment, never the command line.
    launch.env.emplace_back("AWS_SECRET_ACCESS_KEY", options.object_store.secret_access_key);
  }
  launch.log_file = (*dir)->File("console.log");
  // The program opens the console port first and the setup port second.
  launch.ready_port = server->setup_port_;
  auto process = ServiceProcess::Start(std::move(launch));
  if (!process) return FailWrap("start console stand-in", process.error());
  // Both moves come before the wait because Log() in its failure message reads through process_.
  // On that failure the handle is dropped, which destroys the process before its folder.
  server->process_ = std::move(*process);
  server->dir_ = std::move(*dir);
  // The launch waits for one port only, the setup port, so the console port gets its own check.
  if (!WaitForPort(server->console_port_, std::chrono::seconds(10))) {
    return Fail("start console stand-in: console port never opened: " + server->Log());
  }
  return server;
}

Result<std::vector<SetupRequest>> ConsoleServer::SetupRequests() const {
  std::vector<fs::path> files;
  std::error_code error;
  // With an error_code, a folder that does not exist gives an empty range, and so an empty list,
  // not an exception.
  for (const auto& entry : fs::directory_iterator(record_dir_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("request-") && name.ends_with(".json")) files.push_back(entry.path());
  }
  // Names carry zero-padded numbers, so sorting them as text gives order of arrival: request-0009
  // comes before request-0010.
  std::ranges::sort(files);
  std::vector<SetupRequest> requests;
  for (const auto& file : files) {
    // The false turns parse exceptions off; broken text comes back as a discarded value. One such
    // file fails the whole call, so a test never sees a list with silent gaps.
    const auto record = nlohmann::json::parse(ReadFile(file), nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
      return Fail("setup record " + file.string() + " is not a JSON object");
    }
    // A member absent from the record becomes an empty string.
    requests.push_back({record.value("method", ""), record.value("path", ""),
                        record.value("contentType", ""), record.value("body", "")});
  }
  return requests;
}

}  // namespace testsupport
