#pragma once

// The installation the fault cases run the importer against, one for the
// whole test binary: the MongoDB stand-in and Redis on free ports, reached
// through relays on the installation's fixed ports (30001, 30000) that a case
// can cut and restore while the servers keep what they hold; the console
// stand-in with its object store; and the backups the cases import, each
// holding secrets that appear nowhere else, so that any trace of them in an
// output is a leak.
//
// It takes the installation's fixed ports: run the binary in a network
// namespace of its own, as every end-to-end test.

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "mongod_server.h"
#include "object_store.h"
#include "port_forward.h"
#include "program_run.h"
#include "redis_server.h"
#include "scratch_dir.h"
#include "store_documents.h"

namespace faults {

// The backups of these tests: the sample of samples/ with its secrets
// replaced, the same with a large file that slows extraction down (ignored
// by the import), the same with enough more Core instances that the
// inventory takes seconds, the same with a file 1,100 folders deep in its
// data archive, the same with a raw control byte in the mail block of
// "settings.json" (invalid JSON however bytes are read), and the mixed
// inventory: the sample with 500 more each of Core and ICAP instances and
// QJ4 and QJ5 devices, and 150 more groups of each, every record with
// settings of its own.
enum class BackupKind { kSample, kPadded, kLarge, kDeepTree, kBrokenMailSettings, kMixed };

// The secrets written into every backup.
struct BackupSecrets {
  std::string archive_password = "Rz7-archive-Qx4vK";
  std::string mail_password = "Mq2-mail-Hw8pL";
  std::string client_secret = "Cs5-m365-Jt1nB";
  // Every instance's apiKey starts with this and then differs per instance,
  // so that one search finds any of them.
  std::string api_key_prefix = "Ak3-device-";
};

// The scanning-service documents of a run: every document of "vantor_zncore"
// and "vantor_znicap", the identifiers that neither the backup nor the seed
// holds replaced by their order of appearance, so that two runs over the
// same backup compare equal.
using ScanningDocuments = e2e::StoreDocuments;

class FaultPlatform {
 public:
  static Result<std::unique_ptr<FaultPlatform>> Start();

  const std::filesystem::path& folder() const { return folder_; }
  testsupport::PortForward& mongo_port() { return *mongo_forward_; }
  testsupport::PortForward& redis_port() { return *redis_forward_; }
  const testsupport::ObjectStore& store() const { return *store_; }
  const testsupport::MongodServer& mongod() const { return *mongod_; }
  const BackupSecrets& secrets() const { return secrets_; }

  // The archive of `kind`, written on first use.
  Result<std::filesystem::path> Backup(BackupKind kind);
  // Every secret an output must never hold, with what it is.
  std::vector<std::pair<std::string, std::string>> Secrets() const;

  // The environment of a run: nothing inherited but PATH and HOME, TMPDIR
  // and the log file as given, rotation small and compressed.
  e2e::Environment RunEnvironment(const std::filesystem::path& tmpdir, const std::filesystem::path& log_file) const;

  // The scanning-service documents in the store now, after runs over `kind`.
  Result<ScanningDocuments> ReadScanningDocuments(BackupKind kind) const;
  // The documents of `databases` now, after runs over `kind`, times within
  // `stamped` taken as the runs' own.
  Result<e2e::StoreDocuments> ReadDocuments(BackupKind kind, const std::vector<std::string>& databases,
                                            const std::optional<e2e::RunTimes>& stamped = std::nullopt) const;
  // Seeds the stores as a fresh installation.
  Status Seed() const;

 private:
  FaultPlatform() = default;
  Status WriteInstallationFiles() const;
  Result<std::filesystem::path> WriteBackup(BackupKind kind) const;

  std::unique_ptr<testsupport::ScratchDir> dir_;  // outlives the servers
  std::filesystem::path folder_;
  BackupSecrets secrets_;
  std::vector<std::string> private_key_lines_;
  std::unique_ptr<testsupport::MongodServer> mongod_;
  std::unique_ptr<testsupport::RedisServer> redis_;
  std::unique_ptr<testsupport::ObjectStore> store_;
  std::unique_ptr<testsupport::PortForward> mongo_forward_;
  std::unique_ptr<testsupport::PortForward> redis_forward_;
  std::map<BackupKind, std::filesystem::path> backups_;
};

// Every log file a run wrote below `folder`, the rotated ones decompressed,
// and how many of each kind there were.
struct LogFiles {
  std::string text;
  int current = 0;
  int rotated = 0;
  int compressed = 0;
};
Result<LogFiles> ReadLogFiles(const std::filesystem::path& folder);

}  // namespace faults
