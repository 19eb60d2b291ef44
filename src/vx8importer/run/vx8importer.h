#pragma once

// One import run. NewVX8Importer checks the run options, connects to the
// document database and builds the other clients; Import then performs the
// migration as a fixed sequence of steps: the console's initialisation check,
// extraction of the backup into a private work folder, the backup's metadata
// and the target's release, the instance workers' threads and connections
// (instance_worker_crew.h), then the registration code, the mail settings,
// the product inventory and the secure connection; every settings record is
// read and checked before the first of them writes (settings_steps.h). The
// first failing step ends the run; the work folder is removed on every way
// out once it exists, and a run that cannot remove it fails.
// A run that reached the inventory, or could not start its workers, ends
// with its summary (run_summary.h), whatever its outcome. With DryRun set in the options the same steps read
// and check everything and write nothing (importers built for a preview).
// With Verify set, the steps after the target's release compare what the
// target holds with what they would write (verify/verify_run.h) instead,
// and the run ends with the verification's summary.

#include <memory>
#include <string>

#include "common/archiver/password_protected_unzipper.h"
#include "common/mongodb/client.h"
#include "common/options/options.h"
#include "common/redis/client.h"
#include "errors/error.h"
#include "vx8importer/clients/qel_console_client.h"
#include "vx8importer/clients/vantor_setup_client.h"
#include "vx8importer/pass.h"
#include "vx8importer/run/instance_worker_crew.h"
#include "vx8importer/run/run_summary.h"
#include "vx8importer/run/settings_steps.h"
#include "vx8importer/run/version_gate.h"
#include "vx8importer/run/vx10_version.h"
#include "vx8importer/verify/verify_summary.h"

namespace vx8importer {

inline const errors::Error ErrOptionsEmpty("vx8importer: options cannot be empty");
inline const errors::Error ErrInputFileEmpty("vx8importer: input file cannot be empty");
inline const errors::Error ErrInvalidPassword("vx8importer: invalid password for extracting the input file");
// The console answered that it has not finished initialising.
inline const errors::Error ErrConsoleNotInitialized("check op init status: false");
inline const errors::Error ErrDryRunWithVerify("vx8importer: -dryRun and -verify cannot be combined");

class VX8Importer;

// Checks the options (present, an input file, an archive password, not both
// a dry run and a verification), connects
// to MongoDB and pings it, and builds the cache, setup and console clients and
// the version checker. The options stay shared and unchanged for the run.
Result<std::unique_ptr<VX8Importer>> NewVX8Importer(std::shared_ptr<const options::Options> opts);

class VX8Importer {
 public:
  // Runs the import once; the first failing step ends it.
  Status Import();

  // What the run did, or in a dry run would do; complete once Import has
  // returned.
  const RunSummary& summary() const { return summary_; }
  // What a verification found; complete once Import has returned.
  const VerifySummary& verification() const { return verification_; }

 private:
  friend Result<std::unique_ptr<VX8Importer>> NewVX8Importer(std::shared_ptr<const options::Options> opts);
  VX8Importer(std::shared_ptr<const options::Options> opts, mongodb::Client mongo_client, redis::Client redis_client,
              archiver::PasswordProtectedUnzipper unzipper, VX10VersionChecker version_checker,
              VantorSetupClient setup_client, QelConsoleClient console_client);

  // The extraction of the backup archive into `work_folder`, and the rest.
  Status ExtractAndImport(const std::string& work_folder);
  // The steps after the backup archive has been extracted into `work_folder`.
  Status ImportExtracted(const std::string& work_folder);
  // The inventory and the secure connection: the steps the summary follows.
  Status ImportFromInventory(const std::string& extraction_folder, TargetGeneration generation,
                             InstanceWorkerCrew& workers, const SettingsSteps& settings);
  Status ImportProducts(const std::string& extraction_folder, TargetGeneration generation,
                        InstanceWorkerCrew& workers);
  // The summary's line, and its table for a person watching.
  void ReportSummary() const;
  // Shows `table` when a person is watching (a terminal, or development mode).
  static void ShowTable(const std::string& table);
  Pass pass() const { return opts_->DryRun ? Pass::kPreview : Pass::kImport; }

  std::shared_ptr<const options::Options> opts_;
  mongodb::Client mongo_client_;
  redis::Client redis_client_;
  archiver::PasswordProtectedUnzipper unzipper_;
  VX10VersionChecker vx10_version_checker_;
  VantorSetupClient vantor_setup_client_;
  QelConsoleClient qel_console_client_;
  RunSummary summary_;
  VerifySummary verification_;
};

}  // namespace vx8importer
