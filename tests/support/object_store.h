#pragma once

// The object store for one test, as the tool sees it in an installation: a
// moto S3 server (signature checks on, buckets "znvantor-vpack" and "zncore",
// one IAM access key) behind the console stand-in, which checks each
// request's SigV4 signature and serves the store under "/vantor/files".
// Everything on free loopback ports; stopped when the handle goes away.
//
//   auto store = testsupport::ObjectStore::Start();
//   ASSERT_TRUE(store) << store.error().message();
//   awss3::NewAWSS3Client((*store)->endpoint(), (*store)->access_key_id(),
//                         (*store)->secret_access_key(), (*store)->region());
//
// Starting moto takes several seconds: share one store across a test
// binary's cases where they do not disturb each other. The test binary must
// be built after vx8-devconsole (see console_server.h).

#include <memory>
#include <string>
#include <vector>

#include "console_server.h"
#include "errors/error.h"
#include "scratch_dir.h"
#include "service_process.h"

namespace testsupport {

class ObjectStore {
 public:
  // `console` sets what the console stand-in in front answers; its
  // object_store field is filled in here.
  static Result<std::unique_ptr<ObjectStore>> Start(ConsoleServerOptions console = {});

  // The tool's object-store base endpoint: console_url() + "/vantor/files".
  std::string endpoint() const { return console_->console_url() + "/vantor/files"; }
  // moto itself, without the signature check in front (signed requests only).
  const std::string& moto_url() const { return backend_.url; }
  // moto's generated key: AKIA... and a 40-character secret.
  const std::string& access_key_id() const { return backend_.access_key_id; }
  const std::string& secret_access_key() const { return backend_.secret_access_key; }
  std::string region() const { return "us-east-1"; }
  // The console stand-in in front (console and setup URLs, setup records).
  const ConsoleServer& console() const { return *console_; }
  // moto's log, for failure messages.
  std::string Log() const { return moto_->Log(); }
  // moto's process and the console stand-in's: what the store's work runs in.
  std::vector<pid_t> process_ids() const { return {moto_->pid(), console_->pid()}; }

 private:
  ObjectStore() = default;
  std::unique_ptr<ScratchDir> dir_;  // outlives the processes
  std::unique_ptr<ServiceProcess> moto_;
  std::unique_ptr<ConsoleServer> console_;
  ObjectStoreBackend backend_;
};

}  // namespace testsupport
