#include "vx8importer/run/vx8importer.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <utility>

#include <fmt/format.h>

#include "common/archiver/errors.h"
#include "common/awss3/client.h"
#include "commons/envutil/env.h"
#include "commons/pathutil/path.h"
#include "commons/strutil/blank.h"
#include "commons/strutil/trim.h"
#include "logger/logger.h"
#include "vx8importer/inventory/preview_ledger.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/run/interruption.h"
#include "vx8importer/run/product_importer_registry.h"
#include "vx8importer/run/settings_steps.h"
#include "vx8importer/run/unfinished_records.h"
#include "vx8importer/run/vx8_metadata.h"
#include "vx8importer/run/work_folder.h"
#include "vx8importer/settings/vx10_account_repository.h"
#include "vx8importer/verify/verify_run.h"

namespace vx8importer {
namespace {

// For a step that has returned. A step never started keeps kNotReached, the initial value in
// RunSummary.
StepState StateAfter(const Status& step) { return step ? StepState::kDone : StepState::kFailed; }

}  // namespace

Result<std::unique_ptr<VX8Importer>> NewVX8Importer(std::shared_ptr<const options::Options> opts) {
  if (!opts) return Fail(ErrOptionsEmpty);
  if (strutil::IsBlank(opts->InputFile)) return Fail(ErrInputFileEmpty);
  if (opts->DryRun && opts->Verify) return Fail(ErrDryRunWithVerify);
  // Through the work folder's gate, so that an interruption can stop the
  // extraction before it removes the folder.
  auto unzipper = archiver::NewPasswordProtectedUnzipper(opts->EncryptionOptions.Password, &WorkFolderWrites());
  if (!unzipper) return FailWrap("new password protected unzipper", unzipper.error());

  const options::MongoOptions& mongo = opts->MongoOptions;
  auto mongo_client =
      mongodb::NewClient(mongo.Host, mongo.User, mongo.Password, mongo.AuthDatabase, mongo.ReadPreference);
  redis::Client redis_client = redis::NewClient(opts->RedisOptions);
  if (!mongo_client) return FailWrap("new mongo client", mongo_client.error());

  // Without trailing "/", so that the paths joined to it ("/console",
  // "/console/.well-known") never follow a doubled slash.
  const std::string console_base_url(strutil::TrimRight(opts->BaseURL, '/'));
  VantorSetupClient setup_client = NewVantorSetupClient(opts->VantorSetupURL);
  QelConsoleClient console_client = NewQelConsoleClient(console_base_url + "/console");
  VX10VersionChecker version_checker(WellKnownURL(console_base_url));
  return std::unique_ptr<VX8Importer>(new VX8Importer(std::move(opts), std::move(*mongo_client),
                                                      std::move(redis_client), std::move(*unzipper),
                                                      std::move(version_checker), std::move(setup_client),
                                                      std::move(console_client)));
}

VX8Importer::VX8Importer(std::shared_ptr<const options::Options> opts, mongodb::Client mongo_client,
                         redis::Client redis_client, archiver::PasswordProtectedUnzipper unzipper,
                         VX10VersionChecker version_checker, VantorSetupClient setup_client,
                         QelConsoleClient console_client)
    : opts_(std::move(opts)),
      mongo_client_(std::move(mongo_client)),
      redis_client_(std::move(redis_client)),
      unzipper_(std::move(unzipper)),
      vx10_version_checker_(std::move(version_checker)),
      vantor_setup_client_(std::move(setup_client)),
      qel_console_client_(std::move(console_client)) {
  // Reads the member, because the parameter `opts` has already been moved from and is null by now.
  summary_.dry_run = opts_->DryRun;
}

Status VX8Importer::Import() {
  auto init_status = qel_console_client_.CheckOpInitStatus();
  if (!init_status) return FailWrap("failed to check op init status", init_status.error());
  if (!init_status->Status) return Fail(ErrConsoleNotInitialized);

  logger::Info("Unzipping input file");
  // The folder goes on every way out from here, a failed extraction
  // included, so no part of the decrypted backup stays; a run that cannot
  // remove it has not succeeded.
  auto work_folder = WorkFolder::Create(std::chrono::system_clock::now());
  if (!work_folder) return FailWrap("unzip input file", work_folder.error());
  const Status imported = ExtractAndImport(work_folder->path());
  const Status removed = work_folder->Remove();
  if (!imported) return imported;
  if (!removed) return FailWrap("clean up unzipped folder", removed.error());
  return {};
}

Status VX8Importer::ExtractAndImport(const std::string& work_folder) {
  if (auto unzipped = unzipper_.Unzip(opts_->InputFile, work_folder); !unzipped) {
    if (errors::Is(unzipped.error(), archiver::ErrInvalidPassword)) return Fail(ErrInvalidPassword);
    return FailWrap("unzip input file", unzipped.error());
  }
  return ImportExtracted(work_folder);
}

Status VX8Importer::ImportExtracted(const std::string& work_folder) {
  const std::string metadata_file = pathutil::JoinPath({work_folder, "metadata.yml"});
  const std::string data_archive = pathutil::JoinPath({work_folder, "jzt.zip"});
  const std::string extraction_folder = pathutil::JoinPath({work_folder, "unzipped"});
  const std::string data_folder = pathutil::JoinPath({extraction_folder, "data"});

  logger::Info("Loading VX8 metadata and data files");
  auto metadata = LoadVX8Metadata(metadata_file);
  if (!metadata) return FailWrap(fmt::format("load vx8 metadata from {}", metadata_file), metadata.error());
  if (auto unzipped = unzipper_.Unzip(data_archive, extraction_folder); !unzipped) {
    return FailWrap(fmt::format("unzip data file {}", data_archive), unzipped.error());
  }

  logger::Info("Checking VX8 metadata and VX10 version compatibility");
  if (auto valid = metadata->Validate(); !valid) return FailWrap("validate vx8 metadata", valid.error());
  if (auto valid = vx10_version_checker_.Validate(); !valid) return FailWrap("validate VX10 version", valid.error());
  auto version = vx10_version_checker_.CurrentVersion();
  if (!version) return FailWrap("fetch VX10 version", version.error());
  // The version gate: it selects the form of the mail settings and the
  // generation of the kiosk importers, and nothing else.
  auto generation = TargetGenerationOf(*version);
  if (!generation) return FailWrap("compare VX10 version", generation.error());

  if (opts_->Verify) {
    const VerifyTarget target{mongo_client_, redis_client_, vantor_setup_client_, opts_->AWSS3Options,
                              opts_->PerformanceOptions.NumOfWorkers};
    verification_ = VerifyMigration(extraction_folder, *generation, target);
    verification_.Log();
    ShowTable(verification_.Table());
    return {};
  }

  // Before the first write, so that a host that cannot give the workers
  // leaves the target as it was.
  auto workers = InstanceWorkerCrew::Start(opts_->PerformanceOptions.NumOfWorkers, mongo_client_);
  if (!workers) {
    ReportSummary();
    return FailWrap("start instance workers", workers.error());
  }

  const SettingsSteps settings(data_folder, *generation, mongo_client_, redis_client_, vantor_setup_client_);
  // Every settings record the run writes is read and checked before the
  // first write, so a backup whose settings cannot be read leaves the target
  // untouched. A dry run checks the same in its steps anyway.
  if (pass() == Pass::kImport) {
    logger::Info("Checking settings before the first write");
    if (Status checked = settings.CheckAll(); !checked) return checked;
  }

  logger::Info("Importing RegCode");
  const Status regcode_imported = settings.ImportRegcode(pass());
  summary_.regcode = StateAfter(regcode_imported);
  if (!regcode_imported) return regcode_imported;

  logger::Info("Importing Email Server VX8Settings");
  summary_.newer_mail_form = *generation == TargetGeneration::kFrom2508;
  const Status smtp_imported = settings.ImportMailSettings(pass());
  summary_.mail_settings = StateAfter(smtp_imported);
  if (!smtp_imported) return smtp_imported;

  logger::Info("Importing Product configuration");
  const Status finished = ImportFromInventory(extraction_folder, *generation, *workers, settings);
  ReportSummary();
  return finished;
}

Status VX8Importer::ImportFromInventory(const std::string& extraction_folder, TargetGeneration generation,
                                        InstanceWorkerCrew& workers, const SettingsSteps& settings) {
  if (auto imported = ImportProducts(extraction_folder, generation, workers); !imported) return imported;

  logger::Info("Importing Secure connection configuration");
  const Status secured = settings.ImportSecureConnection(pass());
  summary_.secure_connection = StateAfter(secured);
  return secured;
}

void VX8Importer::ReportSummary() const {
  summary_.Log();
  ShowTable(summary_.Table());
}

void VX8Importer::ShowTable(const std::string& table) {
  // The table is for a person: shown at a terminal, or when development mode
  // asks for readable output; a pipe into a log collector gets the line only.
  if (::isatty(STDERR_FILENO) == 1 || envutil::GetBoolOrDefault("DEV_MODE", false)) std::cerr << table << std::flush;
}

Status VX8Importer::ImportProducts(const std::string& extraction_folder, TargetGeneration generation,
                                   InstanceWorkerCrew& workers) {
  const options::AWSS3Options& s3_options = opts_->AWSS3Options;
  auto s3_client = awss3::NewAWSS3Client(s3_options.BaseEndpoint, s3_options.ClientID, s3_options.ClientSecret,
                                         s3_options.Region);
  if (!s3_client) return FailWrap("new AWS S3 client", s3_client.error());

  auto root_account = newVX10AccountRepository(mongo_client_).FindRootAccount();
  if (!root_account) return FailWrap("find root account", root_account.error());
  // What a run that died left of its records in flight goes before the
  // first record, so those records import afresh. A preview or a verification
  // writes nothing and leaves the journal to the import after it.
  std::unique_ptr<RecordsInFlight> records_in_flight;
  if (pass() == Pass::kImport && !opts_->RecordsJournalFile.empty()) {
    auto opened = RecordsInFlight::Open(opts_->RecordsJournalFile);
    if (!opened) return FailWrap("open records journal", opened.error());
    records_in_flight = std::move(*opened);
    if (Status removed = RemoveUnfinishedRecords(*records_in_flight, mongo_client_); !removed) return removed;
  }
  ProductsImporter products_importer = NewProductsImporter(extraction_folder);
  const ProductImporterDependencies dependencies{root_account->ID, mongo_client_, *s3_client, pass(),
                                                 records_in_flight.get()};
  RegisterProductImporters(products_importer, ProductImporterTable(), generation, dependencies);
  // No workers (zero or one asked for): every record on this thread, in file
  // order.
  if (!workers.empty()) {
    products_importer.SetInstanceWorkers(workers.TakeThreads(),
                                         workers.Importers(ProductImporterTable(), generation, dependencies));
  }
  // A preview writes nothing, so a record meets what the records before it
  // would have written only in this ledger.
  if (pass() == Pass::kPreview) products_importer.UsePreviewLedger(std::make_shared<PreviewLedger>());
  // A record that failed for want of the database is followed by one check
  // of it, so a database gone for good ends the run instead of failing each
  // remaining record in turn.
  products_importer.SetStoreCheck([this] { return mongodb::CheckServer(mongo_client_); });
  const Status imported = products_importer.Import();
  summary_.inventory = products_importer.tally();
  if (!imported) return FailWrap("import product configuration", imported.error());
  return {};
}

}  // namespace vx8importer
