/*
 * Launches a node program that stands in for MongoDB and builds the URI a client needs to reach
 * it. Start fills one handle in steps: folder, password, port, then a command line that grows with
 * the options. The process is launched last, and a failing step returns early, leaving the
 * handle's destructor to clean up. CommandLog reads back the file whose path Start put on that
 * command line.
 */
#include "mongod_server.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

std::string RandomPassword() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::random_device random;
  // Both bounds are inclusive, hence the minus one: the 64 characters have indexes 0 to 63.
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string password;
  for (int i = 0; i < 24; ++i) password += kAlphabet[pick(random)];
  return password;
}

Result<std::string> MakeTempDir() {
  const fs::path base = fs::temp_directory_path() / "vx8-mongod-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs this writable copy, which
  // afterwards holds the real folder name.
  std::string name = base.string();
  if (mkdtemp(name.data()) == nullptr) return Fail("start mongod stand-in: cannot create a temporary folder");
  return name;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned because a negative char is not valid for isalnum and would
  // give a negative index into kHex.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits come first, then the low four: '/' is 0x2F, which gives 2 and 15 and so
      // "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<std::unique_ptr<MongodServer>> MongodServer::Start(const MongodServerOptions& options) {
  std::unique_ptr<MongodServer> server(new MongodServer());
  auto dir = MakeTempDir();
  if (!dir) return std::unexpected(dir.error());
  // Stored before the later steps, so that the destructor removes the folder if one of them fails.
  server->dir_ = *dir;
  server->tls_ = options.tls;
  server->password_ = RandomPassword();

  const fs::path source = options.source_dir.empty() ? fs::path(VX8_SOURCE_DIR) : fs::path(options.source_dir);
  const fs::path standin = source / "devplatform" / "mongod";
  if (!fs::exists(standin / "node_modules" / "bson") || !fs::exists(standin / "node_modules" / "mingo")) {
    return Fail("start mongod stand-in: " + (standin / "node_modules").string() +
                " is incomplete: run scripts/setup (npm ci in devplatform/mongod) first");
  }

  // The same number goes to --port and to ready_port, so the launch waits for the port the program
  // was told to open.
  server->port_ = FreeTcpPort();
  if (server->port_ == 0) return Fail("start mongod stand-in: no free TCP port");
  // Test commands on: a test may make a command fail (configureFailPoint).
  ProcessLaunch launch{.argv = {"node", (standin / "src" / "main.js").string(), "--port", std::to_string(server->port_),
                            "--user", server->user_, "--enable-test-commands"},
                   .env = {{"MONGOD_STANDIN_PASSWORD", server->password_}},
                   .log_file = (fs::path(server->dir_) / "mongod.log").string(),
                   .ready_port = server->port_};
  if (options.tls) {
    auto certificates = GenerateTestCertificates((fs::path(server->dir_) / "certs").string());
    if (!certificates) return FailWrap("start mongod stand-in", certificates.error());
    server->certificates_ = *certificates;
    launch.argv.insert(launch.argv.end(), {"--tls-cert", certificates->server_cert_file, "--tls-key",
                                       certificates->server_key_file});
  }
  if (options.command_log) {
    server->command_log_file_ = (fs::path(server->dir_) / "commands.jsonl").string();
    launch.argv.insert(launch.argv.end(), {"--command-log", server->command_log_file_});
  }
  if (options.command_delay_ms > 0) {
    launch.argv.insert(launch.argv.end(), {"--command-delay-ms", std::to_string(options.command_delay_ms)});
  }
  // Zero is a real count here, so only a negative value leaves the stall arguments out.
  if (options.stall_after_commands >= 0) {
    launch.argv.insert(launch.argv.end(), {"--stall-after", std::to_string(options.stall_after_commands),
                                           "--stall-ms", std::to_string(options.stall_ms)});
  }
  auto process = ServiceProcess::Start(std::move(launch));
  if (!process) return FailWrap("start mongod stand-in", process.error());
  server->process_ = std::move(*process);
  return server;
}

MongodServer::~MongodServer() {
  // There is no process when Start failed before the launch. Otherwise it is stopped before its
  // folder, which holds its log, is removed.
  if (process_) process_->Stop();
  // With an error code, remove_all reports failure through it instead of throwing a filesystem
  // error out of the destructor.
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

std::string MongodServer::host_port() const { return "127.0.0.1:" + std::to_string(port_); }

std::string MongodServer::UriWith(std::string_view password, std::string_view ca_file) const {
  std::string uri = "mongodb://" + PercentEncode(user_) + ":" + PercentEncode(password) + "@" + host_port() +
                    "/?authSource=admin";
  // The path is a query value, so its slashes are encoded too: "/tmp/ca" becomes "%2Ftmp%2Fca".
  if (tls_) uri += "&tls=true&tlsCAFile=" + PercentEncode(ca_file);
  return uri;
}

std::vector<std::string> MongodServer::CommandLog() const {
  std::vector<std::string> lines;
  if (command_log_file_.empty()) return lines;
  // Opened afresh on each call, so a later call also sees lines added since. A file that can't be
  // opened yields an empty list.
  std::ifstream in(command_log_file_);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace testsupport
