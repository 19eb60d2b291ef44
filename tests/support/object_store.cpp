/*
 * Starts a moto server through a start script, reads the key pair found in its credentials file,
 * then puts a console server in front of it. Each step feeds the next: the credentials are read
 * once the port is ready, and the finished backend record, URL included, goes to the console. An
 * error at any step returns early, and the handles taken so far clean up after themselves.
 */
#include "object_store.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

std::string StartScript() { return (fs::path(VX8_SOURCE_DIR) / "devplatform" / "objectstore" / "start").string(); }

// The NAME=value lines the start script writes.
Result<ObjectStoreBackend> ReadCredentials(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Fail("object store credentials " + path + " were not written");
  ObjectStoreBackend backend;
  // Splits at the first '=', so a value may hold more of them: NAME=ab=c gives ab=c. Lines without
  // one are skipped, and a repeated name keeps its last value.
  for (std::string line; std::getline(in, line);) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    if (name == "AWS_ACCESS_KEY_ID") backend.access_key_id = line.substr(equals + 1);
    if (name == "AWS_SECRET_ACCESS_KEY") backend.secret_access_key = line.substr(equals + 1);
  }
  if (backend.access_key_id.empty() || backend.secret_access_key.empty()) {
    return Fail("object store credentials " + path + " are incomplete");
  }
  return backend;
}

}  // namespace

Result<std::unique_ptr<ObjectStore>> ObjectStore::Start(ConsoleServerOptions console) {
  auto dir = ScratchDir::Create("objectstore");
  if (!dir) return FailWrap("start object store", dir.error());
  const int port = FreeTcpPort();
  if (port == 0) return Fail("start object store: no free port");
  // Declared after `dir`, so an early return stops the process it holds before the folder with its
  // files is removed.
  std::unique_ptr<ObjectStore> store(new ObjectStore());

  ProcessLaunch launch;
  launch.argv = {StartScript(), "--port", std::to_string(port), "--credentials-file",
               (*dir)->File("credentials")};
  launch.log_file = (*dir)->File("moto.log");
  launch.ready_port = port;  // opens only once the user, key and buckets exist
  launch.ready_timeout = std::chrono::seconds(120);  // moto is slow to import on a busy machine
  auto moto = ServiceProcess::Start(std::move(launch));
  if (!moto) return FailWrap("start object store", moto.error());
  store->moto_ = std::move(*moto);

  auto backend = ReadCredentials((*dir)->File("credentials"));
  if (!backend) return FailWrap("start object store", backend.error());
  store->backend_ = std::move(*backend);
  store->backend_.url = "http://127.0.0.1:" + std::to_string(port);
  store->dir_ = std::move(*dir);

  // Copied only now, since the backend needs its keys and its URL first; it replaces whatever the
  // caller set.
  console.object_store = store->backend_;
  auto front = ConsoleServer::Start(std::move(console));
  if (!front) return FailWrap("start object store", front.error());
  store->console_ = std::move(*front);
  return store;
}

}  // namespace testsupport
