#pragma once

// Carries the source console's mail settings (a plain SMTP server or
// Microsoft 365) into the root account's on-premises configuration
// (`email_config`) and into the general configuration entry keyed by the root
// account's `_id`. Targets before 10.0.2508 take the older, flat form without
// Microsoft 365 (Import); later targets take both kinds side by side (ImportV2).
// Passwords and client secrets are copied verbatim into the documents and
// appear in no log line or error text. Built for a preview or a
// verification, it reads and builds everything and writes nothing; what the
// import would write is Prepare's (PrepareV2's).

#include <memory>
#include <string>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/pass.h"
#include "vx8importer/settings/settings_files.h"
#include "vx8importer/settings/vx10_account_repository.h"
#include "vx8importer/settings/vx10_onp_config_repository.h"
#include "vx8importer/settings/vx10_tbl_config_general_repository.h"
#include "vx8importer/settings/vx8_settings_records.h"

namespace vx8importer {

// Written when the backup and the stored settings name none.
inline constexpr std::string_view kDefaultConnectionType = "START_TLS";
inline constexpr std::string_view kDefaultAuthMode = "LOGIN";
// The authentication mode of every Microsoft 365 setting written from 10.0.2508 on.
inline constexpr std::string_view kMS365AuthenticationMode = "CLIENT_SECRET";

// What the import writes: the mail settings into the root account's
// on-premises configuration `onp_config_id`, and the general configuration
// entry keyed by the account's `_id`.
template <typename Config, typename Entry>
struct PreparedMailSettings {
  document::ObjectId onp_config_id;
  std::string config_key;
  Config config;
  Entry entry;
};
using PreparedSMTP = PreparedMailSettings<VX10SMTPConfigDocument, VX10TblSMTPConfiguration>;
using PreparedSMTPV2 = PreparedMailSettings<VX10SMTPConfigDocumentV2, VX10TblSMTPConfigurationV2>;

class SMTPImporter {
 public:
  // For targets before 10.0.2508.
  Status Import() const;
  // For targets from 10.0.2508 on.
  Status ImportV2() const;
  // The same reads, and what Import (ImportV2) writes; no write.
  Result<PreparedSMTP> Prepare() const;
  Result<PreparedSMTPV2> PrepareV2() const;

 private:
  friend Result<SMTPImporter> newSMTPImporter(std::shared_ptr<SettingsFiles> files,
                                              const mongodb::Client& mongo_client, Pass pass);
  SMTPImporter(std::shared_ptr<SettingsFiles> files, VX10AccountRepository account_repo,
               VX10OnpConfigRepository onp_config_repo, VX10TblConfigGeneralRepository tbl_config_general, Pass pass);

  // The root account and the backup's mail settings, read the same way by both forms.
  struct Source {
    VX10AccountDocument account;
    VX8SMTP smtp;
  };
  Result<Source> LoadSource() const;

  std::shared_ptr<SettingsFiles> files_;
  VX10AccountRepository account_repo_;
  VX10OnpConfigRepository onp_config_repo_;
  VX10TblConfigGeneralRepository tbl_config_general_;
  Pass pass_;
};

// `data_path` is the backup's data folder; the client must outlive the
// importer. Fails with ErrDataPathEmpty or ErrMongoClientNil
// (CheckImporterArguments).
Result<SMTPImporter> newSMTPImporter(std::string data_path, const mongodb::Client& mongo_client,
                                     Pass pass = Pass::kImport);
// The same, reading the backup through `files`, which other steps share.
Result<SMTPImporter> newSMTPImporter(std::shared_ptr<SettingsFiles> files, const mongodb::Client& mongo_client,
                                     Pass pass);

// The new `email_config` of an older target: the backup's server fields over
// the stored settings, whose connection type and authentication mode fill in
// where the backup has none (then the defaults). Enabled only when the backup
// selects the plain server.
VX10SMTPConfigDocument BuildSMTPConfig(const VX8SMTP& backup, const VX10SMTPConfigDocument& stored);
// The general configuration entry of an older target: the backup's values as they are.
VX10TblSMTPConfiguration BuildTblSMTPConfig(const VX8SMTP& backup);
// The settings of a newer target from the backup alone. `with_defaults` fills
// an empty authentication mode and connection type with the defaults (the
// on-premises configuration); without it they are copied as they are (the
// general configuration entry).
VX10SMTPConfigDocumentV2 BuildSMTPConfigV2(const VX8SMTP& backup, bool with_defaults);

}  // namespace vx8importer
