/*
 * Runs the four verification steps in order and gathers what they find in one VerifySummary.
 * VerifyMigration hands each step's result to Record, which turns an error into a failed state, so
 * a failing step does not end the run. The inventory step differs: VerifyProducts writes its
 * counts straight into summary.products and returns only a status, so what it counted before an
 * error stays in the report.
 */
#include "vx8importer/verify/verify_run.h"

#include <chrono>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/awss3/client.h"
#include "commons/pathutil/path.h"
#include "logger/logger.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/run/instance_worker_crew.h"
#include "vx8importer/run/product_importer_registry.h"
#include "vx8importer/settings/vx10_account_repository.h"
#include "vx8importer/verify/inventory_verification.h"
#include "vx8importer/verify/settings_verification.h"

namespace vx8importer {
namespace {

// Records what a step found, or that it could not be checked.
void Record(std::string_view step_name, Result<Verification> found, StepVerification& step) {
  // On an error only the state changes; step.found keeps the value it had, so the state must be
  // read before its counts mean anything.
  if (!found) {
    logger::Error("Failed to verify", {logger::String("step", step_name), logger::Err(found.error())});
    step.state = CheckState::kFailed;
    return;
  }
  step.state = CheckState::kChecked;
  step.found = std::move(*found);
}

// The product inventory: importers built for a verification, on the root
// account, checking every record of the inventory files and every product's
// vpack folder.
Status VerifyProducts(const std::string& extraction_folder, TargetGeneration generation,
                      const VerifyTarget& target, std::chrono::system_clock::time_point started,
                      VerifySummary& summary) {
  // Both lookups come before the first record is compared: if either fails, summary.products is
  // still empty when the step is recorded as failed.
  auto s3_client =
      awss3::NewAWSS3Client(target.s3.BaseEndpoint, target.s3.ClientID, target.s3.ClientSecret, target.s3.Region);
  if (!s3_client) return FailWrap("new AWS S3 client", s3_client.error());
  auto root_account = newVX10AccountRepository(target.mongo).FindRootAccount();
  if (!root_account) return FailWrap("find root account", root_account.error());

  ProductsImporter products_importer = NewProductsImporter(extraction_folder);
  // The pass is given twice, here and in the dependencies the product importers are built with;
  // both must say kVerify.
  products_importer.SetPass(Pass::kVerify);
  const ProductImporterDependencies dependencies{root_account->ID, target.mongo, *s3_client, Pass::kVerify};
  const ProductImporters importers = MakeProductImporters(ProductImporterTable(), generation, dependencies);
  // One crew for both files, made as the import's is (within the same
  // ceiling, each worker connected before the first record).
  auto workers = InstanceWorkerCrew::Start(target.workers, target.mongo);
  if (!workers) return FailWrap("start verification workers", workers.error());
  // The files are taken in turn, and the first that fails ends the step: after an error in
  // instance.json neither group.json nor the vpack folders are looked at.
  for (const auto& [file, kind] : {std::pair{"instance.json", RecordKind::kInstance},
                                   std::pair{"group.json", RecordKind::kGroup}}) {
    const std::string path = pathutil::JoinPath({products_importer.data_path(), file});
    if (Status verified =
            VerifyInventoryFile(path, kind, importers, target.mongo, *workers, started, summary.products);
        !verified) {
      return FailWrap(fmt::format("verify {}", file), verified.error());
    }
  }
  RegisterProductImporters(products_importer, ProductImporterTable(), generation, dependencies);
  // The status is kept rather than returned at once, so that the tally below is copied even when
  // the vpack pass stops early.
  const Status checked = products_importer.ImportVpack();
  for (const auto& [type, counts] : products_importer.tally().products()) {
    // Adds to the entry the inventory files may have made, or creates one for a type that has only
    // vpack files. With 2 failed records and 1 failed folder, `failed` becomes 3.
    ProductVerification& product = summary.products[type];
    product.vpack += counts.vpack.verification;
    product.failed += counts.vpack.failed_folders;
  }
  if (!checked) return FailWrap("verify vpack", checked.error());
  return {};
}

}  // namespace

VerifySummary VerifyMigration(const std::string& extraction_folder, TargetGeneration generation,
                              const VerifyTarget& target) {
  const std::string data_folder = pathutil::JoinPath({extraction_folder, "data"});
  const auto started = std::chrono::system_clock::now();
  VerifySummary summary;
  summary.newer_mail_form = generation == TargetGeneration::kFrom2508;

  logger::Info("Verifying RegCode");
  Record("regcode", VerifyRegcode(data_folder, target.mongo, target.redis), summary.regcode);
  logger::Info("Verifying Email Server VX8Settings");
  Record("mailSettings", VerifyMailSettings(data_folder, target.mongo, generation), summary.mail_settings);

  logger::Info("Verifying Product configuration");
  // The inventory's findings are per product type; the step keeps only whether it was checked.
  Status products = VerifyProducts(extraction_folder, generation, target, started, summary);
  // Record takes a Result<Verification>, so a success is passed on as an empty one, which sets
  // kChecked and adds no counts.
  Record("inventory", products ? Result<Verification>() : Result<Verification>(Fail(products.error())),
         summary.inventory);

  logger::Info("Verifying Secure connection configuration");
  Record("secureConnection", VerifySecureConnection(data_folder, target.mongo, target.setup),
         summary.secure_connection);
  return summary;
}

}  // namespace vx8importer
