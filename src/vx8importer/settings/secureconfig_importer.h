#pragma once

// Carries the source console's address and HTTPS settings into the target.
// A source that served HTTPS has its certificate and private key installed
// through the platform's setup service, the platform switched to HTTPS, and
// the certificate recorded as the target's custom domain; otherwise its
// address becomes the target's address. Either way the two device API URLs
// become the source's address followed by the port that the target's stored
// URL names (or the scheme's default port).
//
// Every value is computed and every parse failure reported before the setup
// service is called, and the setup service is called before any document is
// written. After a successful switch to HTTPS nothing undoes it, even when a
// later document write fails. Built for a preview, it reads and computes
// everything, for an HTTPS source checks that the setup service answers
// (a GET of its root, CheckReachable), logs the device API URLs it would
// write ("Device API URLs"), and neither installs, switches nor writes.
// What the import would send and write is Prepare's.

#include <memory>
#include <optional>
#include <string>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/pass.h"
#include "vx8importer/clients/vantor_setup_client.h"
#include "vx8importer/settings/settings_files.h"
#include "vx8importer/settings/vx10_account_repository.h"
#include "vx8importer/settings/vx10_onp_config_repository.h"
#include "vx8importer/settings/vx8_settings_records.h"

namespace vx8importer {

// The ports put after the address when a stored device API URL names none.
inline constexpr std::string_view kDefaultHTTPSPort = "443";
inline constexpr std::string_view kDefaultHTTPPort = "80";

// What the import sends and writes: the certificate for the setup service
// (a source that served HTTPS), and the configuration whose
// `ssl_configuration` (custom domain or server address, by `custom_domain`)
// and `device_api` keys it writes.
struct PreparedSecureConfig {
  std::optional<SSLConfigRequest> setup_request;
  VX10OnpConfigDocument config;
  bool custom_domain = false;
};

class SecureConfigImporter {
 public:
  Status Import() const;
  // The same reads and computations; no call of the setup service, no write.
  Result<PreparedSecureConfig> Prepare() const;

 private:
  friend Result<SecureConfigImporter> newSecureConfigImporter(std::shared_ptr<SettingsFiles> files,
                                                              const mongodb::Client& mongo_client,
                                                              const VantorSetupClient& vantor_setup_client,
                                                              Pass pass);
  SecureConfigImporter(std::shared_ptr<SettingsFiles> files, VX10AccountRepository account_repo,
                       VX10OnpConfigRepository onp_config_repo, const VantorSetupClient& vantor_setup_client,
                       Pass pass);

  Result<PreparedSecureConfig> PrepareHTTPS(VX10OnpConfigDocument config, const VX8ServerSettings& settings) const;
  Result<PreparedSecureConfig> PreparePlain(VX10OnpConfigDocument config, const VX8ServerSettings& settings) const;
  Status WriteConfig(const VX10OnpConfigDocument& config, bool custom_domain) const;
  // In a preview, what the import would write, instead of writing it.
  Status ShowConfig(const VX10OnpConfigDocument& config) const;

  std::shared_ptr<SettingsFiles> files_;
  VX10AccountRepository account_repo_;
  VX10OnpConfigRepository onp_config_repo_;
  const VantorSetupClient& vantor_setup_client_;
  Pass pass_;
};

// `data_path` is the backup's data folder; the clients must outlive the
// importer. Fails with ErrDataPathEmpty or ErrMongoClientNil
// (CheckImporterArguments).
Result<SecureConfigImporter> newSecureConfigImporter(std::string data_path, const mongodb::Client& mongo_client,
                                                     const VantorSetupClient& vantor_setup_client,
                                                     Pass pass = Pass::kImport);
// The same, reading the backup through `files`, which other steps share.
Result<SecureConfigImporter> newSecureConfigImporter(std::shared_ptr<SettingsFiles> files,
                                                     const mongodb::Client& mongo_client,
                                                     const VantorSetupClient& vantor_setup_client, Pass pass);

}  // namespace vx8importer
