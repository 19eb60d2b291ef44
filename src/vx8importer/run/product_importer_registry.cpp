/*
 * Turns a table of product types and target generations into importers and hands them to the
 * products importer. RegisterProductImporters calls MakeProductImporters, which drops the table
 * lines that do not serve the generation and calls `make` on the rest. The table holds only
 * functions, so no importer exists until then, and the account id, clients and pass reach it
 * through the dependencies given to that call. Those dependencies hold references, so what they
 * refer to must be alive when `make` runs.
 */
#include "vx8importer/run/product_importer_registry.h"

#include <utility>
#include <vector>

#include "vx8importer/product/kiosk/device_models.h"
#include "vx8importer/product/kiosk_common/device_importer.h"
#include "vx8importer/product/kiosk_v2/device_models.h"
#include "vx8importer/product/zncore/importer.h"
#include "vx8importer/product/znicap/importer.h"

namespace vx8importer {

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// Targets gains one.
bool ProductImporterRegistration::Serves(TargetGeneration generation) const {
  switch (targets) {
    case Targets::kAll:
      return true;
    case Targets::kBefore2508Only:
      return generation == TargetGeneration::kBefore2508;
    case Targets::kFrom2508Only:
      return generation == TargetGeneration::kFrom2508;
  }
  // Reached only by a value outside the enumerators; such a line serves no target.
  return false;
}

std::span<const ProductImporterRegistration> ProductImporterTable() {
  // One line per product type and target, in this order: "KIOSK", "QJ5",
  // "ZNCORE", "ZNICAP". Kiosk importers come in two generations, one line
  // each; the scanning services serve every target with one line.
  using Made = std::unique_ptr<ProductImporter>;
  using Targets = ProductImporterRegistration::Targets;
  // Built once, on the first call, and kept until the program ends, so the span returned below
  // stays valid between calls. `make` is a plain function pointer: a lambda converts to it only
  // while it captures nothing, so whatever an importer needs must come in through `d`.
  static const std::vector<ProductImporterRegistration> kTable = {
      {"KIOSK", Targets::kBefore2508Only, [](const auto& d) -> Made {
         return kiosk_common::NewDeviceImporter(kiosk::kQJ4Devices, d.root_account_id, d.mongo, d.s3, d.pass,
                                                d.records_in_flight);
       }},
      {"KIOSK", Targets::kFrom2508Only, [](const auto& d) -> Made {
         return kiosk_common::NewDeviceImporter(kiosk_v2::kQJ4Devices, d.root_account_id, d.mongo, d.s3, d.pass,
                                                d.records_in_flight);
       }},
      {"QJ5", Targets::kBefore2508Only, [](const auto& d) -> Made {
         return kiosk_common::NewDeviceImporter(kiosk::kQJ5Devices, d.root_account_id, d.mongo, d.s3, d.pass,
                                                d.records_in_flight);
       }},
      {"QJ5", Targets::kFrom2508Only, [](const auto& d) -> Made {
         return kiosk_common::NewDeviceImporter(kiosk_v2::kQJ5Devices, d.root_account_id, d.mongo, d.s3, d.pass,
                                                d.records_in_flight);
       }},
      {"ZNCORE", Targets::kAll, [](const auto& d) -> Made {
         return zncore::NewCoreImport(d.root_account_id, d.mongo, d.s3, d.pass);
       }},
      {"ZNICAP", Targets::kAll, [](const auto& d) -> Made {
         return znicap::NewICAPImport(d.root_account_id, d.mongo, d.s3, d.pass);
       }},
  };
  return kTable;
}

ProductImporters MakeProductImporters(std::span<const ProductImporterRegistration> table,
                                      TargetGeneration generation, const ProductImporterDependencies& dependencies) {
  ProductImporters made;
  for (const ProductImporterRegistration& registration : table) {
    if (!registration.Serves(generation)) continue;
    // A later line of the same product type replaces an earlier one. The two "KIOSK" lines do not
    // meet here: for kFrom2508 the first is skipped above and only the kiosk_v2 one is made.
    made.insert_or_assign(std::string(registration.product_type), registration.make(dependencies));
  }
  return made;
}

void RegisterProductImporters(ProductsImporter& importer, std::span<const ProductImporterRegistration> table,
                              TargetGeneration generation, const ProductImporterDependencies& dependencies) {
  // The map is a temporary that lives until the loop ends, so its importers can be moved out one
  // by one.
  for (auto& [product_type, made] : MakeProductImporters(table, generation, dependencies)) {
    importer.RegisterImporter(product_type, std::move(made));
  }
}

}  // namespace vx8importer
