#pragma once

// Throw-away TLS certificates for tests, made with the openssl command:
// a CA, a server certificate signed by it for 127.0.0.1 and localhost, and a
// second, unrelated CA that must not verify the server.
//
//   auto certs = testsupport::GenerateTestCertificates(dir);
//   // serve with certs->server_cert_file / server_key_file,
//   // verify with certs->ca_file (tlsCAFile=...).

#include <string>

#include "errors/error.h"

namespace testsupport {

struct TestCertificates {
  std::string ca_file;           // PEM: the CA that signed the server certificate
  std::string server_cert_file;  // PEM: server certificate, SAN IP:127.0.0.1 and DNS:localhost
  std::string server_key_file;   // PEM: its private key (unencrypted)
  std::string other_ca_file;     // PEM: a CA that signed nothing here
};

// Writes the certificates into `dir` (created when missing). They are valid
// for two days. Fails with openssl's own output when a step goes wrong.
Result<TestCertificates> GenerateTestCertificates(const std::string& dir);

}  // namespace testsupport
