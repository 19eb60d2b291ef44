#pragma once

// One import run: NewVX8Importer checks the run options and builds the
// clients; Import then performs the migration steps in their fixed order.

#include <memory>

#include "common/archiver/password_protected_unzipper.h"
#include "common/options/options.h"
#include "errors/error.h"
#include "vx8importer/qel_console_client.h"
#include "vx8importer/vantor_setup_client.h"
#include "vx8importer/vx10_version.h"

namespace vx8importer {

inline const errors::Error ErrOptionsEmpty("vx8importer: options cannot be empty");
inline const errors::Error ErrInputFileEmpty("vx8importer: input file cannot be empty");
inline const errors::Error ErrInvalidPassword("vx8importer: invalid password for extracting the input file");

class VX8Importer;

// Checks the options (present, an input file, an archive password) and builds
// what the run needs. The options stay shared and unchanged for the run.
Result<std::unique_ptr<VX8Importer>> NewVX8Importer(std::shared_ptr<const options::Options> opts);

class VX8Importer {
 public:
  // Runs the import once; the first failing step ends it.
  Status Import();

 private:
  friend Result<std::unique_ptr<VX8Importer>> NewVX8Importer(std::shared_ptr<const options::Options> opts);
  VX8Importer(std::shared_ptr<const options::Options> opts, archiver::PasswordProtectedUnzipper unzipper,
              VX10VersionChecker version_checker, VantorSetupClient setup_client, QelConsoleClient console_client);

  std::shared_ptr<const options::Options> opts_;
  archiver::PasswordProtectedUnzipper unzipper_;
  VX10VersionChecker vx10_version_checker_;
  VantorSetupClient vantor_setup_client_;
  QelConsoleClient qel_console_client_;
};

}  // namespace vx8importer
