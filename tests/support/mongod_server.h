#pragma once

// The MongoDB stand-in (devplatform/mongod) started for one test: TLS with
// freshly generated certificates, a free loopback port, the user "admin" with
// a random password, its test commands (the `failCommand` fail point of
// configureFailPoint), and optionally the command log.
//
//   auto mongod = testsupport::MongodServer::Start({.command_log = true});
//   ASSERT_TRUE(mongod) << mongod.error().message();
//   mongoc_uri_t* uri = mongoc_uri_new((*mongod)->Uri().c_str());
//   ...
//   EXPECT_THAT((*mongod)->CommandLog(), ...);  // one JSON object per command
//
// Everything lives in a private temporary folder that goes away with the
// server. Needs node on PATH and `npm ci` done in devplatform/mongod.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "service_process.h"
#include "test_certs.h"

namespace testsupport {

struct MongodServerOptions {
  bool command_log = false;  // write the command log (see CommandLog())
  bool tls = true;           // false: plain TCP
  int command_delay_ms = 0;  // every data command answered this much later, as a replica set's round trips
  // Once, after this many data commands, every data command waits until
  // `stall_ms` have passed: a database that stops answering for a while.
  // Negative: no stall.
  int stall_after_commands = -1;
  int stall_ms = 0;
  std::string source_dir;    // the repository; "" is the one the harness was built from
};

class MongodServer {
 public:
  static Result<std::unique_ptr<MongodServer>> Start(const MongodServerOptions& options = {});
  ~MongodServer();
  MongodServer(const MongodServer&) = delete;
  MongodServer& operator=(const MongodServer&) = delete;

  int port() const { return port_; }
  std::string host_port() const;  // "127.0.0.1:<port>"
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const TestCertificates& certificates() const { return certificates_; }
  const std::string& ca_file() const { return certificates_.ca_file; }

  // mongodb://admin:<password>@127.0.0.1:<port>/?authSource=admin&tls=true&tlsCAFile=<ca>
  // (no TLS options without TLS). User and password are percent-encoded.
  std::string Uri() const { return UriWith(password_, ca_file()); }
  // The same with another password and CA file, for the failure cases.
  std::string UriWith(std::string_view password, std::string_view ca_file) const;

  // Lines of the command log so far, each a JSON object such as
  // {"database":"qel","collection":"tbl_account","operation":"update","filter":{...},"upsert":false}.
  // Handshake, authentication and endSessions are not logged.
  std::vector<std::string> CommandLog() const;
  // The server's own output (stderr), for failure messages.
  std::string Log() const { return process_->Log(); }
  // Stops the server now, as a database that goes away; its folder stays
  // until the handle goes.
  void Stop() { process_->Stop(); }

 private:
  MongodServer() = default;
  std::string dir_;
  int port_ = 0;
  bool tls_ = true;
  std::string user_ = "admin";
  std::string password_;
  std::string command_log_file_;
  TestCertificates certificates_;
  std::unique_ptr<ServiceProcess> process_;
};

// Percent-encodes everything but unreserved characters (RFC 3986).
std::string PercentEncode(std::string_view text);

}  // namespace testsupport
