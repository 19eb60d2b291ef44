#include "vx8importer/settings/secureconfig_importer.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "commons/strutil/blank.h"
#include "commons/urlutil/redact.h"
#include "logger/logger.h"
#include "vx8importer/settings/settings_errors.h"
#include "vx8importer/settings/settings_url.h"

namespace vx8importer {
namespace {

Result<std::string> WithStoredPort(std::string_view address, std::string_view stored_url,
                                   std::string_view default_port) {
  Result<ParsedURL> stored = ParseURL(stored_url);
  if (!stored) return Fail(stored.error());
  // Port() returns a new string, so it needs a name here: the view passed to the format call
  // points into it.
  const std::string port = stored->Port();
  return fmt::format("{}:{}", address, port.empty() ? default_port : std::string_view(port));
}

// Sets both device API URLs to the scheme and host of `server_url`, ":" and
// the port the stored URL names, or `default_port`. A stored URL that does not
// parse fails with the parse error, and then nothing is changed.
Status RewriteDeviceApiUrls(DeviceApi& device_api, std::string_view server_url, std::string_view default_port) {
  const std::string address = DeviceApiAddress(server_url);
  Result<std::string> server = WithStoredPort(address, device_api.ServerUrl, default_port);
  if (!server) return Fail(server.error());
  Result<std::string> instance = WithStoredPort(address, device_api.InstanceUrl, default_port);
  if (!instance) return Fail(instance.error());
  device_api.ServerUrl = std::move(*server);
  device_api.InstanceUrl = std::move(*instance);
  return {};
}

}  // namespace

Result<SecureConfigImporter> newSecureConfigImporter(std::string data_path, const mongodb::Client& mongo_client,
                                                     const VantorSetupClient& vantor_setup_client, Pass pass) {
  return newSecureConfigImporter(std::make_shared<SettingsFiles>(std::move(data_path)), mongo_client,
                                 vantor_setup_client, pass);
}

Result<SecureConfigImporter> newSecureConfigImporter(std::shared_ptr<SettingsFiles> files,
                                                     const mongodb::Client& mongo_client,
                                                     const VantorSetupClient& vantor_setup_client, Pass pass) {
  if (Status valid = CheckImporterArguments(files->data_path(), mongo_client); !valid) return Fail(valid.error());
  return SecureConfigImporter(std::move(files), newVX10AccountRepository(mongo_client),
                              newVX10OnpConfigRepository(mongo_client), vantor_setup_client, pass);
}

SecureConfigImporter::SecureConfigImporter(std::shared_ptr<SettingsFiles> files, VX10AccountRepository account_repo,
                                           VX10OnpConfigRepository onp_config_repo,
                                           const VantorSetupClient& vantor_setup_client, Pass pass)
    : files_(std::move(files)),
      account_repo_(std::move(account_repo)),
      onp_config_repo_(std::move(onp_config_repo)),
      vantor_setup_client_(vantor_setup_client),
      pass_(pass) {}

Status SecureConfigImporter::Import() const {
  Result<PreparedSecureConfig> prepared = Prepare();
  if (!prepared) return Fail(prepared.error());
  if (pass_ != Pass::kImport) {
    // The real run calls the setup service before it writes anything; the
    // preview asks whether it is there at all.
    if (prepared->setup_request) {
      if (Status reached = vantor_setup_client_.CheckReachable(); !reached) {
        return FailWrap("check setup service", reached.error());
      }
    }
    return ShowConfig(prepared->config);
  }

  if (prepared->setup_request) {
    if (Status posted = vantor_setup_client_.PostSSLConfig(*prepared->setup_request); !posted) {
      return FailWrap("failed to post ssl config", posted.error());
    }
    if (Status switched = vantor_setup_client_.SwithHttps(); !switched) {
      return FailWrap("unable to switch ssl config", switched.error());
    }
  }
  return WriteConfig(prepared->config, prepared->custom_domain);
}

Result<PreparedSecureConfig> SecureConfigImporter::Prepare() const {
  // Target first, then the backup: a broken target reports itself before any
  // backup file is read.
  Result<VX10AccountDocument> account = account_repo_.FindRootAccount();
  if (!account) return FailWrap("find root account", account.error());

  Result<std::optional<VX10OnpConfigDocument>> config = onp_config_repo_.FindByAccountID(account->ID);
  if (!config) return FailWrap("find vx10 config by account ID", config.error());
  if (!config->has_value()) return Fail(ErrVX10ConfigNotFound);

  Result<VX8ServerSettings> settings = files_->ServerSettings();
  if (!settings) return Fail(SettingsLoadError(files_->settings_path(), settings.error()));
  if (strutil::IsBlank(settings->ServerURL)) return Fail(ErrServerURLEmpty);

  if (settings->HTTPS.Enabled) return PrepareHTTPS(std::move(**config), *settings);
  return PreparePlain(std::move(**config), *settings);
}

Result<PreparedSecureConfig> SecureConfigImporter::PrepareHTTPS(VX10OnpConfigDocument config,
                                                                const VX8ServerSettings& settings) const {
  const Result<VX8Certificate>& certificate = files_->Certificate(settings.HTTPS.CertId);
  if (!certificate) return Fail(CertificatesLoadError(files_->certificates_path(), certificate.error()));

  Result<ParsedURL> server_url = ParseURL(settings.ServerURL);
  if (!server_url) return Fail(server_url.error());

  // The custom domain is replaced as a whole; `server_ip_url` stays as stored.
  config.SSLConfig.CustomDomain = CustomDomain{
      .Certification = certificate->Certification,
      .PrivateKey = certificate->PrivateKey,
      .ExpiredDate = certificate->ValidTo,
      .IssuedDate = certificate->ValidFrom,
      .CertInfo = certificate->CertInfo,
      .Url = settings.ServerURL,
      .Domain = std::move(server_url->Host),
  };
  config.SSLConfig.Option = kSSLOptionCustomDomain;
  if (Status rewritten = RewriteDeviceApiUrls(config.DeviceApi, settings.ServerURL, kDefaultHTTPSPort); !rewritten) {
    return Fail(rewritten.error());
  }
  config.DeviceApi.Ssl = 1;
  return PreparedSecureConfig{
      .setup_request = SSLConfigRequest{.ServerCert = certificate->Certification,
                                        .PrivateKey = certificate->PrivateKey},
      .config = std::move(config),
      .custom_domain = true,
  };
}

Result<PreparedSecureConfig> SecureConfigImporter::PreparePlain(VX10OnpConfigDocument config,
                                                                const VX8ServerSettings& settings) const {
  // The custom domain stays as stored; the setup service is not involved.
  config.SSLConfig.ServerIpUrl = settings.ServerURL;
  config.SSLConfig.Option = kSSLOptionCurrentIP;
  if (Status rewritten = RewriteDeviceApiUrls(config.DeviceApi, settings.ServerURL, kDefaultHTTPPort); !rewritten) {
    return Fail(rewritten.error());
  }
  config.DeviceApi.Ssl = 0;
  return PreparedSecureConfig{.config = std::move(config), .custom_domain = false};
}

Status SecureConfigImporter::ShowConfig(const VX10OnpConfigDocument& config) const {
  // Addresses only: the certificate and its key stay out of the log, and
  // credentials a backup's address may carry are masked.
  logger::Info("Device API URLs", {logger::String("serverUrl", urlutil::Redacted(config.DeviceApi.ServerUrl)),
                                   logger::String("instanceUrl", urlutil::Redacted(config.DeviceApi.InstanceUrl)),
                                   logger::Int("ssl", config.DeviceApi.Ssl)});
  return {};
}

// Makes two separate updates with no rollback, so if the second fails, the first has already been
// made. Both failures carry the same prefix, and only the cause can tell which update it was.
Status SecureConfigImporter::WriteConfig(const VX10OnpConfigDocument& config, bool custom_domain) const {
  if (Status written = onp_config_repo_.UpdateSSLConfig(config, custom_domain); !written) {
    return FailWrap("failed to update vx10 config", written.error());
  }
  if (Status written = onp_config_repo_.UpdateDeviceApi(config); !written) {
    return FailWrap("failed to update vx10 config", written.error());
  }
  return {};
}

}  // namespace vx8importer
