#include "vx8importer/settings/secureconfig_importer.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "commons/pathutil/path.h"
#include "vx8importer/settings/settings_errors.h"
#include "vx8importer/settings/settings_url.h"
#include "vx8importer/settings/vx8_settings_loaders.h"

namespace vx8importer {
namespace {

Result<std::string> WithStoredPort(std::string_view serverUrl, std::string_view storedUrl,
                                   std::string_view defaultPort) {
  Result<ParsedURL> stored = ParseURL(storedUrl);
  if (!stored) return Fail(stored.error());
  const std::string port = stored->Port();
  return fmt::format("{}:{}", serverUrl, port.empty() ? defaultPort : std::string_view(port));
}

// Sets both device API URLs to `serverUrl` (used whole), ":" and the port the
// stored URL names, or `defaultPort`. A stored URL that does not parse fails
// with the parse error, and then nothing is changed.
Status RewriteDeviceApiUrls(DeviceApi& deviceApi, std::string_view serverUrl, std::string_view defaultPort) {
  Result<std::string> server = WithStoredPort(serverUrl, deviceApi.ServerUrl, defaultPort);
  if (!server) return Fail(server.error());
  Result<std::string> instance = WithStoredPort(serverUrl, deviceApi.InstanceUrl, defaultPort);
  if (!instance) return Fail(instance.error());
  deviceApi.ServerUrl = std::move(*server);
  deviceApi.InstanceUrl = std::move(*instance);
  return {};
}

}  // namespace

Result<SecureConfigImporter> newSecureConfigImporter(std::string dataPath, const mongodb::Client& mongoClient,
                                                     const VantorSetupClient& vantorSetupClient) {
  if (Status valid = CheckImporterArguments(dataPath, mongoClient); !valid) return Fail(valid.error());
  return SecureConfigImporter(std::move(dataPath), newVX10AccountRepository(mongoClient),
                              newVX10OnpConfigRepository(mongoClient), vantorSetupClient);
}

SecureConfigImporter::SecureConfigImporter(std::string dataPath, VX10AccountRepository accountRepo,
                                           VX10OnpConfigRepository onpconfigRepo,
                                           const VantorSetupClient& vantorSetupClient)
    : dataPath_(std::move(dataPath)),
      accountRepo_(std::move(accountRepo)),
      onpconfigRepo_(std::move(onpconfigRepo)),
      vantorSetupClient_(vantorSetupClient) {}

Status SecureConfigImporter::Import() const {
  // Target first, then the backup: a broken target reports itself before any
  // backup file is read.
  Result<VX10AccountDocument> account = accountRepo_.FindRootAccount();
  if (!account) return FailWrap("find root account", account.error());

  Result<std::optional<VX10OnpConfigDocument>> config = onpconfigRepo_.FindByAccountID(account->ID);
  if (!config) return FailWrap("find vx10 config by account ID", config.error());
  if (!config->has_value()) return Fail(ErrVX10ConfigNotFound);

  const std::string settingsPath = pathutil::JoinPath({dataPath_, "settings.json"});
  Result<VX8ServerSettings> settings = LoadVX8ServerSettings(settingsPath);
  if (!settings) return Fail(SettingsLoadError(settingsPath, settings.error()));

  if (settings->HTTPS.Enabled) return ImportHTTPS(std::move(**config), *settings);
  return ImportPlain(std::move(**config), *settings);
}

Status SecureConfigImporter::ImportHTTPS(VX10OnpConfigDocument config, const VX8ServerSettings& settings) const {
  const std::string certificatesPath = pathutil::JoinPath({dataPath_, "certificate.json"});
  Result<VX8Certificate> certificate = LoadVX8Certificates(certificatesPath, settings.HTTPS.CertId);
  if (!certificate) return Fail(CertificatesLoadError(certificatesPath, certificate.error()));

  Result<ParsedURL> serverUrl = ParseURL(settings.ServerURL);
  if (!serverUrl) return Fail(serverUrl.error());

  // The custom domain is replaced as a whole; `server_ip_url` stays as stored.
  config.SSLConfig.CustomDomain = CustomDomain{
      .Certification = certificate->Certification,
      .PrivateKey = certificate->PrivateKey,
      .ExpiredDate = certificate->ValidTo,
      .IssuedDate = certificate->ValidFrom,
      .CertInfo = certificate->CertInfo,
      .Url = settings.ServerURL,
      .Domain = std::move(serverUrl->Host),
  };
  config.SSLConfig.Option = kSSLOptionCustomDomain;
  if (Status rewritten = RewriteDeviceApiUrls(config.DeviceApi, settings.ServerURL, kDefaultHTTPSPort); !rewritten) {
    return rewritten;
  }
  config.DeviceApi.Ssl = 1;

  const SSLConfigRequest request{.ServerCert = certificate->Certification, .PrivateKey = certificate->PrivateKey};
  if (Status posted = vantorSetupClient_.PostSSLConfig(request); !posted) {
    return FailWrap("failed to post ssl config", posted.error());
  }
  if (Status switched = vantorSetupClient_.SwithHttps(); !switched) {
    return FailWrap("unable to switch ssl config", switched.error());
  }
  return WriteConfig(config, /*customDomain=*/true);
}

Status SecureConfigImporter::ImportPlain(VX10OnpConfigDocument config, const VX8ServerSettings& settings) const {
  // The custom domain stays as stored; the setup service is not involved.
  config.SSLConfig.ServerIpUrl = settings.ServerURL;
  config.SSLConfig.Option = kSSLOptionCurrentIP;
  if (Status rewritten = RewriteDeviceApiUrls(config.DeviceApi, settings.ServerURL, kDefaultHTTPPort); !rewritten) {
    return rewritten;
  }
  config.DeviceApi.Ssl = 0;
  return WriteConfig(config, /*customDomain=*/false);
}

Status SecureConfigImporter::WriteConfig(const VX10OnpConfigDocument& config, bool customDomain) const {
  if (Status written = onpconfigRepo_.UpdateSSLConfig(config, customDomain); !written) {
    return FailWrap("failed to update vx10 config", written.error());
  }
  if (Status written = onpconfigRepo_.UpdateDeviceApi(config); !written) {
    return FailWrap("failed to update vx10 config", written.error());
  }
  return {};
}

}  // namespace vx8importer
