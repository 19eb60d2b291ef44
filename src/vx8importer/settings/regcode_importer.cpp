#include "vx8importer/settings/regcode_importer.h"

#include <optional>
#include <utility>

#include "commons/strutil/blank.h"
#include "vx8importer/settings/settings_errors.h"

namespace vx8importer {

Result<RegcodeImporter> newRegcodeImporter(std::string data_path, const mongodb::Client& mongo_client,
                                           const redis::Client& redis_client, Pass pass) {
  return newRegcodeImporter(std::make_shared<SettingsFiles>(std::move(data_path)), mongo_client, redis_client, pass);
}

Result<RegcodeImporter> newRegcodeImporter(std::shared_ptr<SettingsFiles> files, const mongodb::Client& mongo_client,
                                           const redis::Client& redis_client, Pass pass) {
  if (Status valid = CheckImporterArguments(files->data_path(), mongo_client); !valid) return Fail(valid.error());
  return RegcodeImporter(std::move(files), newVX10AccountRepository(mongo_client),
                         newVX10RegCodeRepository(mongo_client), redis_client, pass);
}

RegcodeImporter::RegcodeImporter(std::shared_ptr<SettingsFiles> files, VX10AccountRepository account_repo,
                                 VX10RegCodeRepository reg_code_repo, const redis::Client& redis_client, Pass pass)
    : files_(std::move(files)),
      account_repo_(std::move(account_repo)),
      reg_code_repo_(std::move(reg_code_repo)),
      redis_client_(redis_client),
      pass_(pass) {}

Result<PreparedRegcode> RegcodeImporter::Prepare() const {
  // The target is checked before the backup is opened: a target without a
  // root account fails without reading any backup file.
  Result<VX10AccountDocument> account = account_repo_.FindRootAccount();
  if (!account) return FailWrap("find root account", account.error());

  Result<std::optional<VX10RegcodeDocument>> regcode = reg_code_repo_.FindByAccountID(account->ID);
  if (!regcode) return FailWrap("find regcode by account ID", regcode.error());

  Result<VX8RegcodeSettings> settings = files_->RegcodeSettings();
  if (!settings) return Fail(SettingsLoadError(files_->settings_path(), settings.error()));

  PreparedRegcode prepared{.account_id = std::move(account->ID),
                           .backup_has_code = !strutil::IsBlank(settings->RegCode)};
  if (regcode->has_value()) {
    prepared.updated = std::move(**regcode);
    prepared.updated->RegCode = std::move(settings->RegCode);
  }
  return prepared;
}

Status RegcodeImporter::Import() const {
  Result<PreparedRegcode> prepared = Prepare();
  if (!prepared) return Fail(prepared.error());
  if (pass_ == Pass::kPreview) {
    // The flush would need the cache reached and authenticated.
    if (Status reached = redis_client_.Ping(); !reached) return FailWrap("check cache", reached.error());
    return {};
  }
  if (pass_ != Pass::kImport) return {};

  // No document is created for an account that has none; a blank code in the
  // backup leaves the target's code as it is (the repository writes nothing).
  if (prepared->updated) {
    if (Status written = reg_code_repo_.Update(*prepared->updated); !written) {
      return FailWrap("update regcode", written.error());
    }
  }

  // After the write: a flush before it could let a reader cache the old code again.
  if (redis::FlushResult flushed = redis_client_.FlushKeysByPrefix(kRegCodeCachePrefix); !flushed.status) {
    return FailWrap("flush keys by prefix", flushed.status.error());
  }
  return {};
}

}  // namespace vx8importer
