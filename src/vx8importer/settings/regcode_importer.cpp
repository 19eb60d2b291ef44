#include "vx8importer/settings/regcode_importer.h"

#include <optional>
#include <utility>

#include "commons/pathutil/path.h"
#include "vx8importer/settings/settings_errors.h"
#include "vx8importer/settings/vx8_settings_loaders.h"

namespace vx8importer {

Result<RegcodeImporter> newRegcodeImporter(std::string dataPath, const mongodb::Client& mongoClient,
                                           const redis::Client& redisClient) {
  if (Status valid = CheckImporterArguments(dataPath, mongoClient); !valid) return Fail(valid.error());
  return RegcodeImporter(std::move(dataPath), newVX10AccountRepository(mongoClient),
                         newVX10RegCodeRepository(mongoClient), redisClient);
}

RegcodeImporter::RegcodeImporter(std::string dataPath, VX10AccountRepository accountRepo,
                                 VX10RegCodeRepository regCodeRepo, const redis::Client& redisClient)
    : dataPath_(std::move(dataPath)),
      accountRepo_(std::move(accountRepo)),
      regCodeRepo_(std::move(regCodeRepo)),
      redisClient_(redisClient) {}

Status RegcodeImporter::Import() const {
  // The target is checked before the backup is opened: a target without a
  // root account fails without reading any backup file.
  Result<VX10AccountDocument> account = accountRepo_.FindRootAccount();
  if (!account) return FailWrap("find root account", account.error());

  Result<std::optional<VX10RegcodeDocument>> regcode = regCodeRepo_.FindByAccountID(account->ID);
  if (!regcode) return FailWrap("find regcode by account ID", regcode.error());

  const std::string settingsPath = pathutil::JoinPath({dataPath_, "settings.json"});
  Result<VX8RegcodeSettings> settings = LoadVX8RegcodeSettings(settingsPath);
  if (!settings) return Fail(SettingsLoadError(settingsPath, settings.error()));

  // No document is created for an account that has none; a blank code in the
  // backup leaves the target's code as it is (the repository writes nothing).
  if (regcode->has_value()) {
    VX10RegcodeDocument updated = std::move(**regcode);
    updated.RegCode = std::move(settings->RegCode);
    if (Status written = regCodeRepo_.Update(updated); !written) return FailWrap("update regcode", written.error());
  }

  // After the write: a flush before it could let a reader cache the old code again.
  if (redis::FlushResult flushed = redisClient_.FlushKeysByPrefix(kRegCodeCachePrefix); !flushed.status) {
    return FailWrap("flush keys by prefix", flushed.status.error());
  }
  return {};
}

}  // namespace vx8importer
