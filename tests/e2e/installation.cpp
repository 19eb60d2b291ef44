/*
 * Brings up a private copy of the local stack for one test and tears it down again. Up makes a
 * fresh temporary folder, Start runs the stack command in it, and ReadConnectionFiles then loads
 * the credentials written there. Commands, logs and cleanup all work from that one folder path.
 */
#include "installation.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStack = VX8_SOURCE_DIR "/devplatform/stack";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so callers notice it by the values they
  // miss.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// NAME=value lines, as the stack writes them.
std::map<std::string, std::string> ParseAssignments(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || line.starts_with('#')) continue;
    // The first '=' splits, so A=b=c stores b=c under A; a repeated name keeps its last value.
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace

Result<std::unique_ptr<Installation>> Installation::Up() {
  std::string folder = (fs::temp_directory_path() / "vx8-e2e-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return Fail("create the installation folder: " + folder);
  std::unique_ptr<Installation> installation(new Installation(folder));
  // Returning here destroys the handle and so runs the destructor's cleanup; the error text
  // already holds the logs by then.
  if (auto started = installation->Start(); !started) return Fail(started.error());
  return installation;
}

Status Installation::Start() {
  auto up = Stack("up");
  if (!up) return Fail(up.error());
  up_ = true;  // whatever started is stopped by the destructor
  up_output_ = up->out + up->err;
  if (up->status != 0) return Fail(fmt::format("devplatform/stack up ended with {}:\n{}", up->status, Logs()));
  return ReadConnectionFiles();
}

Status Installation::ReadConnectionFiles() {
  const auto properties = ParseAssignments(ReadFile(fs::path(folder_) / "TULP/mongodb-vx/mongod.properties"));
  const auto password = properties.find("MONGOD_ADMIN_PASSWORD");
  if (password == properties.end() || password->second.empty()) {
    return Fail("the stack wrote no MONGOD_ADMIN_PASSWORD");
  }
  mongo_password_ = password->second;
  dotenv_ = ParseAssignments(ReadFile(fs::path(folder_) / ".env"));
  for (const char* name : {"MONGOD_TLS_CA_FILE", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY"}) {
    // operator[] turns an absent name into an empty entry, so one test covers both cases; once it
    // passes, the accessors' at() calls find their keys.
    if (dotenv_[name].empty()) return Fail(fmt::format("the stack wrote no {} into .env", name));
  }
  return {};
}

Result<ProgramOutcome> Installation::Stack(const std::string& command) const {
  Environment env = BaseEnvironment(folder_);
  env.emplace_back("VX8_BUILD_DIR", VX8_BINARY_DIR);
  return RunProgram({{kStack, command}, env, folder_});
}

std::string Installation::Logs() const {
  std::string logs = up_output_;
  std::error_code error;
  // With the error_code a directory that cannot be opened gives an empty range, leaving just the
  // output of up.
  for (const auto& entry : fs::directory_iterator(fs::path(folder_) / ".devplatform/logs", error)) {
    // The mongod command log lists every filter the importer sent; the
    // service logs are what explains a failed start.
    if (entry.path().filename() == "mongod-commands.log") continue;
    logs += fmt::format("--- {}\n{}", entry.path().filename().string(), ReadFile(entry.path()));
  }
  return logs;
}

Installation::~Installation() {
  // This runs with the folder as its working directory, so it has to come before the removal.
  if (up_) (void)Stack("down");
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace e2e
