#include "vx8importer/vx8importer.h"

#include "commons/strutil/blank.h"

namespace vx8importer {

Result<std::unique_ptr<VX8Importer>> NewVX8Importer(std::shared_ptr<const options::Options> opts) {
  if (!opts) return Fail(ErrOptionsEmpty);
  if (strutil::IsBlank(opts->InputFile)) return Fail(ErrInputFileEmpty);
  auto unzipper = archiver::NewPasswordProtectedUnzipper(opts->EncryptionOptions.Password);
  if (!unzipper) return FailWrap("new password protected unzipper", unzipper.error());

  // The store clients (MongoDB, connected and pinged; Redis) are built here,
  // between the archive password check and the HTTP clients.

  VantorSetupClient setup_client = NewVantorSetupClient(opts->VantorSetupURL);
  QelConsoleClient console_client = NewQelConsoleClient(opts->BaseURL + "/console");
  VX10VersionChecker version_checker(WellKnownURL(opts->BaseURL));
  return std::unique_ptr<VX8Importer>(new VX8Importer(std::move(opts), std::move(*unzipper),
                                                      std::move(version_checker), std::move(setup_client),
                                                      std::move(console_client)));
}

VX8Importer::VX8Importer(std::shared_ptr<const options::Options> opts, archiver::PasswordProtectedUnzipper unzipper,
                         VX10VersionChecker version_checker, VantorSetupClient setup_client,
                         QelConsoleClient console_client)
    : opts_(std::move(opts)),
      unzipper_(std::move(unzipper)),
      vx10_version_checker_(std::move(version_checker)),
      vantor_setup_client_(std::move(setup_client)),
      qel_console_client_(std::move(console_client)) {}

Status VX8Importer::Import() {
  // The store connections and the import steps are not part of this build
  // yet; say so rather than report an import that did not happen.
  return Fail("vx8importer: the import steps are not available in this build");
}

}  // namespace vx8importer
