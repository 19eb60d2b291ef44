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
#include <variant>
#include <vector>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "common/mongodb/keyed_update.h"
#include "errors/error.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/product/scanning/group_repository.h"
#include "vx8importer/product/scanning/instance_repository.h"
#include "vx8importer/product/scanning/license_repository.h"
#include "vx8importer/product/scanning/policy.h"
#include "vx8importer/product/scanning/policy_repository.h"
#include "vx8importer/product/scanning/variant.h"
#include "vx8importer/product/scanning/vx10_group.h"
#include "vx8importer/product/scanning/vx8_group.h"
#include "vx8importer/product/scanning/vx8_instance.h"
#include "vx8importer/product/vantor/group_repository.h"
#include "vx8importer/product/vantor/service_repository.h"

namespace scanning {

// An instance as read under the root account, its conversion, and its
// writes, built ahead of its turn.
struct PreparedServiceInstance {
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

// A group as read under the root account, its conversion, and its writes,
// built ahead of its turn.
struct PreparedServiceGroup {
  Result<Vx8Group> group;
  Result<Vx10Group> converted;  // when the group was read
  // When it converted: for a group with settings, its policy's write (or why
  // the policy could not be built); the group's, pointing at that policy
  // (all zero without one); and the platform group's.
  std::optional<mongodb::EncodedUpdate> policy_upsert;
  vantor::GroupWrite group_write;
  vantor::GroupWrite platform_group_write;
};

struct PreparedServiceRecord final : vx8importer::PreparedRecord {
  explicit PreparedServiceRecord(std::string_view service_database, PreparedServiceInstance prepared)
      : database(service_database), record(std::move(prepared)) {}
  explicit PreparedServiceRecord(std::string_view service_database, PreparedServiceGroup prepared)
      : database(service_database), record(std::move(prepared)) {}

  // An instance's, its policy's, its licence's and its service record's; a
  // group's policy's, its own and its platform group's. A default group's
  // clearing of the other default groups is not listed: it reaches no
  // document of the record's own.
  std::vector<vx8importer::PreparedDocument> Documents() const override;

  std::string_view database;  // the service's
  std::variant<PreparedServiceInstance, PreparedServiceGroup> record;
};

class ServiceImporter : public vx8importer::TwoPhaseImporter<PreparedServiceRecord> {
 public:
  // Takes collection handles only; contacts no server. The clients must
  // outlive the importer, and records need a connected MongoDB client.
  ServiceImporter(const ServiceVariant& variant, std::string root_account_id, const mongodb::Client& mongo,
                  const awss3::Client& s3, vx8importer::Pass pass = vx8importer::Pass::kImport);

  // The service this importer imports.
  const ServiceVariant& variant() const { return variant_; }

  // The service's subfolder of the backup's vpack folder, uploaded with the
  // service's vpack variant.
  Result<vx8importer::VpackOutcome> ImportVpack(const std::string& folder,
                                                vx8importer::ProgressMeter& progress) override;

 private:
  // Reading the record, converting it and encoding an instance's writes
  // need no store. Touches only what the importer was built with: it may run
  // on another thread.
  PreparedServiceRecord PrepareRecord(vx8importer::RecordKind kind,
                                      const vx8importer::InventoryRecord& record) const override;
  PreparedServiceInstance PrepareInstance(const vx8importer::InventoryRecord& record) const;
  PreparedServiceGroup PrepareGroup(const vx8importer::InventoryRecord& record) const;
  // A record that could not be read or converted fails here.
  Result<vx8importer::RecordOutcome> Check(const PreparedServiceRecord& prepared) const override;
  // An instance's licence problems are logged as warnings and never fail
  // the record.
  Result<vx8importer::RecordOutcome> Send(PreparedServiceRecord& record) override;
  Result<vx8importer::RecordOutcome> SendGroup(const PreparedServiceGroup& prepared);
  // In a preview: the failure Send would meet in what could not be built
  // (an instance's write, a group's policy), and the warnings it would log
  // (an instance's own policy, its licence).
  Result<vx8importer::RecordOutcome> Preview(const PreparedServiceRecord& prepared) const override;
  void WarnAsTheImportWould(const PreparedServiceInstance& prepared) const;
  // Writes the instance's licence and links the stored instance to it.
  void ImportLicense(const Vx8Instance& instance, const Result<mongodb::EncodedUpdate>& license_upsert,
                     Vx10Instance& stored);

  ServiceVariant variant_;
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
