#pragma once

// The MongoDB options of a run: the installation's loopback server, its admin
// user, and the admin password from the installation's properties file
// "TULP/mongodb-vx/mongod.properties" below the working folder. The run
// lock of the installation lies beside it (vx8importer/run/run_lock.h).

#include <filesystem>

#include "common/options/options.h"
#include "errors/error.h"

namespace app {

inline constexpr const char* kMongoHost = "localhost:30001";
inline constexpr const char* kMongoPasswordKey = "MONGOD_ADMIN_PASSWORD";

// The properties file below the working folder `cwd`.
std::filesystem::path MongoPropertiesFile(const std::filesystem::path& cwd);

// The run lock "TULP/mongodb-vx/vx8importer.lock" below `cwd`, beside the
// properties file: every run of an installation reads that file, so every
// run finds the lock, and runs of different installations (or test suites,
// each in a folder of its own) never meet on it.
std::filesystem::path RunLockFile(const std::filesystem::path& cwd);

// The journal of the records in flight, "TULP/mongodb-vx/vx8importer.journal"
// below `cwd`, beside the run lock, whose holder alone uses it.
std::filesystem::path RecordsJournalFile(const std::filesystem::path& cwd);

// Reader errors (missing file, bad line, unexpandable reference) are returned
// unchanged; an absent key is "MONGOD_ADMIN_PASSWORD not found"; an empty
// password, which no installation has, fails naming the file rather than as
// the driver's puzzling refusal later.
Result<options::MongoOptions> NewMongoOptions();

}  // namespace app
