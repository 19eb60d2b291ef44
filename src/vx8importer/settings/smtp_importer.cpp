#include "vx8importer/settings/smtp_importer.h"

#include <optional>
#include <utility>

#include "vx8importer/settings/settings_errors.h"

namespace vx8importer {
namespace {

// The first of the values that is not empty.
std::string FirstSet(std::string_view first, std::string_view second, std::string_view fallback) {
  // Only a zero-length value counts as unset; a value made of spaces is kept and ends the search.
  if (!first.empty()) return std::string(first);
  if (!second.empty()) return std::string(second);
  return std::string(fallback);
}

}  // namespace

Result<SMTPImporter> newSMTPImporter(std::string data_path, const mongodb::Client& mongo_client, Pass pass) {
  return newSMTPImporter(std::make_shared<SettingsFiles>(std::move(data_path)), mongo_client, pass);
}

Result<SMTPImporter> newSMTPImporter(std::shared_ptr<SettingsFiles> files, const mongodb::Client& mongo_client,
                                     Pass pass) {
  if (Status valid = CheckImporterArguments(files->data_path(), mongo_client); !valid) return Fail(valid.error());
  return SMTPImporter(std::move(files), newVX10AccountRepository(mongo_client),
                      newVX10OnpConfigRepository(mongo_client), newVX10TblConfigGeneralRepository(mongo_client),
                      pass);
}

SMTPImporter::SMTPImporter(std::shared_ptr<SettingsFiles> files, VX10AccountRepository account_repo,
                           VX10OnpConfigRepository onp_config_repo, VX10TblConfigGeneralRepository tbl_config_general,
                           Pass pass)
    : files_(std::move(files)),
      account_repo_(std::move(account_repo)),
      onp_config_repo_(std::move(onp_config_repo)),
      tbl_config_general_(std::move(tbl_config_general)),
      pass_(pass) {}

VX10SMTPConfigDocument BuildSMTPConfig(const VX8SMTP& backup, const VX10SMTPConfigDocument& stored) {
  const VX8SMTPServer& server = backup.SMTPServer;
  VX10SMTPConfigDocument config;
  // Older targets know only the plain server: a backup set to Microsoft 365
  // becomes a disabled plain-server setting.
  config.Enabled = backup.Protocol == kProtocolSMTPServer && backup.Enabled;
  config.SenderEmail = server.SenderEmail;
  config.SenderName = server.SenderName;
  config.Username = server.Username;
  config.Password = server.Password;
  config.Server = server.Server;
  config.Port = server.Port;
  // An empty backup value falls back to what the target already stores, then to the built-in
  // default: an empty backup value with "a" stored gives "a", and with nothing stored gives
  // kDefaultConnectionType. Only this field and AuthMode look at the stored configuration.
  config.ConnectionType = FirstSet(server.ConnectionType, stored.ConnectionType, kDefaultConnectionType);
  config.AuthMode = FirstSet(server.AuthMode, stored.AuthMode, kDefaultAuthMode);
  return config;
}

// ConnectionType is copied without a fallback, so a value that is empty in the backup stays empty
// here, although BuildSMTPConfig fills it in.
VX10TblSMTPConfiguration BuildTblSMTPConfig(const VX8SMTP& backup) {
  const VX8SMTPServer& server = backup.SMTPServer;
  return VX10TblSMTPConfiguration{
      .Host = server.Server,
      .Port = server.Port,
      .Username = server.Username,
      .Password = server.Password,
      .ConnectionType = server.ConnectionType,
      .From = server.SenderEmail,
  };
}

// Stored values are not consulted, unlike in BuildSMTPConfig. The flag decides what an empty
// AuthMode or ConnectionType becomes: the built-in default when true, still empty when false.
VX10SMTPConfigDocumentV2 BuildSMTPConfigV2(const VX8SMTP& backup, bool with_defaults) {
  const VX8SMTPServer& server = backup.SMTPServer;
  const VX8SMTPMicrosoft365& ms365 = backup.Microsoft365;
  VX10SMTPConfigDocumentV2 config;
  // Enabled is taken as it is, because this layout can also hold Microsoft 365: a backup enabled
  // for that protocol stays enabled here, while BuildSMTPConfig turns it off.
  config.Enabled = backup.Enabled;
  config.Protocol = backup.Protocol;
  // Both kinds are always written, whichever one the protocol selects.
  config.SMTPServer = VX10SMTPBasicConfigurationV2{
      .SenderEmail = server.SenderEmail,
      .SenderName = server.SenderName,
      .Username = server.Username,
      .Password = server.Password,
      .Server = server.Server,
      .Port = server.Port,
      .AuthMode = with_defaults ? FirstSet(server.AuthMode, "", kDefaultAuthMode) : server.AuthMode,
      .ConnectionType =
          with_defaults ? FirstSet(server.ConnectionType, "", kDefaultConnectionType) : server.ConnectionType,
  };
  // The backup's values go under different names: DirectoryID becomes TenantId, ApplicationID
  // becomes ClientId and UserID becomes SenderEmail. AuthenticationMode is a constant and is not
  // read from the backup.
  config.Microsoft365 = VX10MS365MailConfigurationV2{
      .TenantId = ms365.DirectoryID,
      .ClientId = ms365.ApplicationID,
      .ClientSecret = ms365.Mode.ClientSecret,
      .SenderEmail = ms365.UserID,
      .AuthenticationMode = std::string(kMS365AuthenticationMode),
  };
  return config;
}

Result<SMTPImporter::Source> SMTPImporter::LoadSource() const {
  Result<VX10AccountDocument> account = account_repo_.FindRootAccount();
  if (!account) return FailWrap("find root account", account.error());

  // Read before the configuration is looked up: a missing settings file is
  // reported even for a target without a configuration.
  Result<VX8SMTPSettings> settings = files_->SMTPSettings();
  if (!settings) return Fail(SettingsLoadError(files_->settings_path(), settings.error()));
  return Source{std::move(*account), std::move(settings->SMTP)};
}

Result<PreparedSMTP> SMTPImporter::Prepare() const {
  Result<Source> source = LoadSource();
  if (!source) return Fail(source.error());

  Result<std::optional<VX10OnpConfigDocument>> found = onp_config_repo_.FindByAccountID(source->account.ID);
  if (!found) return FailWrap("find onp config by account ID", found.error());
  if (!found->has_value()) return Fail(ErrOnpConfigNotFound);
  const VX10OnpConfigDocument& stored = **found;
  return PreparedSMTP{.onp_config_id = stored.ID,
                      .config_key = source->account.ID,
                      .config = BuildSMTPConfig(source->smtp, stored.SMTPConfiguration),
                      .entry = BuildTblSMTPConfig(source->smtp)};
}

Result<PreparedSMTPV2> SMTPImporter::PrepareV2() const {
  Result<Source> source = LoadSource();
  if (!source) return Fail(source.error());

  Result<std::optional<VX10OnpConfigDocumentV2>> found = onp_config_repo_.FindByAccountIDV2(source->account.ID);
  if (!found) return FailWrap("find onp config by account ID", found.error());
  if (!found->has_value()) return Fail(ErrOnpConfigNotFound);
  return PreparedSMTPV2{.onp_config_id = (*found)->ID,
                        .config_key = source->account.ID,
                        .config = BuildSMTPConfigV2(source->smtp, /*with_defaults=*/true),
                        .entry = BuildSMTPConfigV2(source->smtp, /*with_defaults=*/false)};
}

namespace {

// Writes what was prepared: the on-premises configuration's mail settings,
// then the general configuration entry. Nothing unless built for an import.
template <typename Prepared, typename WriteConfig, typename WriteEntry>
Status WriteMailSettings(const Result<Prepared>& prepared, Pass pass, WriteConfig write_config,
                         WriteEntry write_entry) {
  if (!prepared) return Fail(prepared.error());
  if (pass != Pass::kImport) return {};
  if (Status written = write_config(prepared->onp_config_id, prepared->config); !written) {
    return FailWrap("update onp config SMTP configuration", written.error());
  }
  if (Status written = write_entry(prepared->config_key, prepared->entry); !written) {
    return FailWrap("update tbl config general", written.error());
  }
  return {};
}

}  // namespace

Status SMTPImporter::Import() const {
  return WriteMailSettings(
      Prepare(), pass_,
      [this](const auto& id, const auto& config) { return onp_config_repo_.UpdateSMTPConfiguration(id, config); },
      [this](const auto& key, const auto& entry) {
        return tbl_config_general_.UpdateTblSMTPConfiguration(key, entry);
      });
}

Status SMTPImporter::ImportV2() const {
  return WriteMailSettings(
      PrepareV2(), pass_,
      [this](const auto& id, const auto& config) { return onp_config_repo_.UpdateSMTPConfigurationV2(id, config); },
      [this](const auto& key, const auto& entry) {
        return tbl_config_general_.UpdateTblSMTPConfigurationV2(key, entry);
      });
}

}  // namespace vx8importer
