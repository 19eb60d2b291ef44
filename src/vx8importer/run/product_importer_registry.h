#pragma once

// Which product importer serves which product type, for which target. Product
// packages add their line to the one table in product_importer_registry.cpp;
// a product type without a line is skipped by the products importer.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/inventory/records_in_flight.h"
#include "vx8importer/run/version_gate.h"

namespace vx8importer {

// What every product importer is built with.
struct ProductImporterDependencies {
  const std::string& root_account_id;
  const mongodb::Client& mongo;
  const awss3::Client& s3;
  Pass pass = Pass::kImport;
  // Where the kiosk importers note the records in flight; none: nowhere.
  RecordsInFlight* records_in_flight = nullptr;
};

struct ProductImporterRegistration {
  enum class Targets { kAll, kBefore2508Only, kFrom2508Only };

  std::string_view product_type;
  Targets targets;
  std::unique_ptr<ProductImporter> (*make)(const ProductImporterDependencies& dependencies);

  bool Serves(TargetGeneration generation) const;
};

// The table of this build, in registration order.
std::span<const ProductImporterRegistration> ProductImporterTable();

// Builds, in table order, every importer of `table` that serves `generation`.
ProductImporters MakeProductImporters(std::span<const ProductImporterRegistration> table,
                                      TargetGeneration generation, const ProductImporterDependencies& dependencies);

// Builds and registers, in table order, every importer of `table` that serves
// `generation`.
void RegisterProductImporters(ProductsImporter& importer, std::span<const ProductImporterRegistration> table,
                              TargetGeneration generation, const ProductImporterDependencies& dependencies);

}  // namespace vx8importer
