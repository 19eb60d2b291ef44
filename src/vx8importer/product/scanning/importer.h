#pragma once

// The importer of one scanning service (Core or ICAP, told apart by its
// ServiceVariant): for each backup instance it writes the instance, its
// licence and the platform-wide service record; for each backup group the
// group's policy, the group and the platform-wide group record; and it
// uploads the service's vpack files. Every write is an upsert, so importing
// the same backup again rewrites the same documents: every record that does
// not fail counts as imported. Nothing written for a record is undone when a
// later step of that record fails. Built for a preview, it reads and
// converts each record and writes nothing.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "common/mongodb/keyed_update.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/group_repository.h"
#include "vx8importer/product/scanning/instance_repository.h"
#include "vx8importer/product/scanning/license_repository.h"
#include "vx8importer/product/scanning/policy_repository.h"
#include "vx8importer/product/scanning/variant.h"
#include "vx8importer/product/scanning/vx8_instance.h"
#include "vx8importer/product/vantor/group_repository.h"
#include "vx8importer/product/vantor/service_repository.h"
#include "vx8importer/inventory/products_importer.h"

namespace scanning {

// An instance as read under the root account, its conversion, and those of
// its writes that need no store, built ahead of its turn.
struct PreparedServiceInstance final : vx8importer::PreparedInstance {
  explicit PreparedServiceInstance(Result<Vx8Instance> read) : instance(std::move(read)) {}
  Result<Vx8Instance> instance;
  Result<Vx10Instance> converted;  // when the instance was read
  // When it converted: the instance's write; its licence's, or why the
  // licence did not convert; for a service whose instances own a policy and
  // an instance with settings, that policy's; and the platform's service
  // record's. That record is made only of keys the instance's write sets, so
  // once that write succeeded the stored instance holds the converted values
  // under every one of them.
  mongodb::EncodedUpdate instance_upsert;
  Result<mongodb::EncodedUpdate> license_upsert;
  std::optional<mongodb::EncodedUpdate> policy_upsert;
  mongodb::EncodedUpdate service_upsert;
};

class ServiceImporter : public vx8importer::PreparingImporter<PreparedServiceInstance> {
 public:
  // Takes collection handles only; contacts no server. The clients must
  // outlive the importer, and records need a connected MongoDB client.
  ServiceImporter(const ServiceVariant& variant, std::string root_account_id, const mongodb::Client& mongo,
                  const awss3::Client& s3, vx8importer::Pass pass = vx8importer::Pass::kImport);

  // The service this importer imports.
  const ServiceVariant& variant() const { return variant_; }

  // One record of "group.json".
  Result<vx8importer::RecordOutcome> ImportGroup(const vx8importer::InventoryRecord& record) override;
  // The service's subfolder of the backup's vpack folder, uploaded with the
  // service's vpack variant.
  Result<vx8importer::VpackOutcome> ImportVpack(const std::string& folder,
                                                vx8importer::ProgressMeter& progress) override;

 private:
  // Reading the instance, converting it and encoding its writes need no
  // store. Touches only what the importer was built with: it may run on
  // another thread.
  PreparedServiceInstance Prepare(const vx8importer::InventoryRecord& record) const override;
  // One record of "instance.json". Licence problems are logged as warnings
  // and never fail the record.
  Result<vx8importer::RecordOutcome> Import(PreparedServiceInstance& prepared) override;
  // Writes the instance's licence and links the stored instance to it.
  void ImportLicense(const Vx8Instance& instance, const Result<mongodb::EncodedUpdate>& license_upsert,
                     Vx10Instance& stored);

  ServiceVariant variant_;
  vx8importer::Pass pass_;
  std::string root_account_id_;
  const awss3::Client& s3_client_;
  InstanceRepository instance_repository_;
  GroupRepository group_repository_;
  PolicyRepository policy_repository_;
  LicenseRepository license_repository_;
  vantor::ServiceRepository vantor_service_repository_;
  vantor::GroupRepository vantor_group_repository_;
};

}  // namespace scanning
