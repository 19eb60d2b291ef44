/*
 * Produces a small certificate set by running the openssl command several times in one folder. The
 * order matters: the first CA must exist before the server request can be signed with it, while
 * the second CA stands alone. The first failing step ends the work and its error is returned.
 * Later steps find the files of earlier ones by their plain names.
 */
#include "test_certs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Shared by both CAs and the server request: each gets a new P-256 key, and -nodes leaves it
// unencrypted so that no step asks for a passphrase.
const char* const kEcKey[] = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs openssl with `args` in `dir` (no shell); its output goes to a log
// file that the error quotes.
Status OpenSsl(const fs::path& dir, std::vector<std::string> args) {
  const fs::path log = dir / "openssl.log";
  args.insert(args.begin(), "openssl");
  std::vector<char*> argv;
  // Pointers are taken only after the insert above, which may move the strings.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // openssl then resolves bare names such as server.csr inside `dir`, while the test process keeps
  // its own directory.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (spawned != 0) return Fail("generate test certificates: cannot run openssl: " + std::string(strerror(spawned)));
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // args[1] is the subcommand, such as req, since args[0] is now openssl. The log holds just
    // this run, as each run truncates it.
    return Fail("generate test certificates: openssl " + args[1] + " failed: " + ReadFile(log));
  }
  return {};
}

// Makes a self-signed CA: the name test-ca gives test-ca.key, test-ca.pem and the subject
// /CN=test-ca.
Status MakeCa(const fs::path& dir, const std::string& name) {
  std::vector<std::string> args = {"req", "-x509"};
  args.insert(args.end(), std::begin(kEcKey), std::end(kEcKey));
  args.insert(args.end(), {"-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name,
                           "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"});
  return OpenSsl(dir, args);
}

}  // namespace

Result<TestCertificates> GenerateTestCertificates(const std::string& dir_name) {
  // Made absolute so that the returned paths still hold if the working directory changes later.
  const fs::path dir = fs::absolute(dir_name);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail("generate test certificates: create " + dir.string() + ": " + ec.message());

  if (auto made = MakeCa(dir, "test-ca"); !made) return std::unexpected(made.error());
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it. These extensions are added at signing, not in the request.
  std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                       "basicConstraints=CA:FALSE\n"
                                       "keyUsage=critical,digitalSignature\n"
                                       "extendedKeyUsage=serverAuth\n";
  std::vector<std::string> request = {"req"};
  request.insert(request.end(), std::begin(kEcKey), std::end(kEcKey));
  request.insert(request.end(), {"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"});
  if (auto made = OpenSsl(dir, request); !made) return std::unexpected(made.error());
  if (auto made = OpenSsl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "test-ca.pem", "-CAkey", "test-ca.key",
                                "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"});
      !made) {
    return std::unexpected(made.error());
  }
  if (auto made = MakeCa(dir, "other-ca"); !made) return std::unexpected(made.error());

  return TestCertificates{.ca_file = dir / "test-ca.pem",
                          .server_cert_file = dir / "server.pem",
                          .server_key_file = dir / "server.key",
                          .other_ca_file = dir / "other-ca.pem"};
}

}  // namespace testsupport
