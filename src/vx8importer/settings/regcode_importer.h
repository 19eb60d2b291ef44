#pragma once

// Carries the source console's mobile registration code into the root
// account's registration-code document, then drops the cached registration
// codes (every cache key beginning with "em_reg_code"). Built for a
// preview, it reads all of that, checks that the cache answers a PING (so
// the flush would reach it), and writes and flushes nothing; built for a
// verification, it reads and writes nothing. What the import would write is
// Prepare's.

#include <memory>
#include <optional>
#include <string>

#include "common/mongodb/client.h"
#include "common/redis/client.h"
#include "errors/error.h"
#include "vx8importer/pass.h"
#include "vx8importer/settings/settings_files.h"
#include "vx8importer/settings/vx10_account_repository.h"
#include "vx8importer/settings/vx10_regcode_repository.h"

namespace vx8importer {

// The cache keys of registration codes begin with this.
inline constexpr std::string_view kRegCodeCachePrefix = "em_reg_code";

// What the import writes: the root account's registration-code document
// with the backup's code, when the account has a document and the backup a
// code that is not blank.
struct PreparedRegcode {
  std::string account_id;
  bool backup_has_code = false;
  std::optional<VX10RegcodeDocument> updated;  // none when the account has no document
};

class RegcodeImporter {
 public:
  // Root account, then its registration-code document, then the backup's
  // "Settings" record; writes the code (nothing when the backup's code is
  // blank or the account has no document) and flushes the cache.
  Status Import() const;
  // The same reads, and the document the import writes; no write.
  Result<PreparedRegcode> Prepare() const;

 private:
  friend Result<RegcodeImporter> newRegcodeImporter(std::shared_ptr<SettingsFiles> files,
                                                    const mongodb::Client& mongo_client,
                                                    const redis::Client& redis_client, Pass pass);
  RegcodeImporter(std::shared_ptr<SettingsFiles> files, VX10AccountRepository account_repo,
                  VX10RegCodeRepository reg_code_repo, const redis::Client& redis_client, Pass pass);

  std::shared_ptr<SettingsFiles> files_;
  VX10AccountRepository account_repo_;
  VX10RegCodeRepository reg_code_repo_;
  const redis::Client& redis_client_;
  Pass pass_;
};

// `data_path` is the backup's data folder; both clients must outlive the
// importer. Fails with ErrDataPathEmpty or ErrMongoClientNil
// (CheckImporterArguments).
Result<RegcodeImporter> newRegcodeImporter(std::string data_path, const mongodb::Client& mongo_client,
                                           const redis::Client& redis_client, Pass pass = Pass::kImport);
// The same, reading the backup through `files`, which other steps share.
Result<RegcodeImporter> newRegcodeImporter(std::shared_ptr<SettingsFiles> files, const mongodb::Client& mongo_client,
                                           const redis::Client& redis_client, Pass pass);

}  // namespace vx8importer
