#include "vx8importer/product/scanning/importer.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "logger/logger.h"
#include "vx8importer/product/scanning/errors.h"
#include "vx8importer/product/scanning/mapper.h"
#include "vx8importer/product/vantor/inventory_collections.h"
#include "vx8importer/product/vpack/vpack_importer.h"

namespace scanning {
namespace {

// The write of the policy that holds the instance's own settings, or why it
// could not be built.
mongodb::EncodedUpdate EncodeInstancePolicy(const Vx8Instance& instance) {
  // A failed conversion is returned as a failed update, so a policy_upsert that is set may still
  // hold an error. Import hands it to the repository unexamined and only warns when that call
  // fails.
  Result<InstancePolicy> policy = ToInstancePolicy(instance);
  if (!policy) return Fail(policy.error());
  return PolicyRepository::EncodeInstancePolicy(*policy);
}

// The write of the instance's licence, or why the licence did not convert.
Result<mongodb::EncodedUpdate> EncodeLicense(const Vx8Instance& instance) {
  Result<License> license = ToVx10License(instance);
  if (!license) return Fail(license.error());
  // The two Result layers keep two failures apart: the outer one means the licence did not
  // convert, the inner one is the outcome of encoding it. Constructing in place puts the inner
  // result in as the value, whatever its state.
  return Result<mongodb::EncodedUpdate>(std::in_place, LicenseRepository::Encode(*license));
}

void WarnLicenseNotConverted(const Vx8Instance& instance, const errors::Error& why) {
  logger::Warn("Failed to convert VX8 license to VX10 license",
               {logger::String("deploymentID", instance.DeploymentID), logger::Err(why)});
}

}  // namespace

ServiceImporter::ServiceImporter(const ServiceVariant& variant, std::string root_account_id,
                                 const mongodb::Client& mongo, const awss3::Client& s3, vx8importer::Pass pass)
    : TwoPhaseImporter(pass),
      variant_(variant),
      root_account_id_(std::move(root_account_id)),
      s3_client_(s3),
      instance_repository_(NewInstanceRepository(mongo, variant)),
      group_repository_(NewGroupRepository(mongo, variant)),
      policy_repository_(NewPolicyRepository(mongo, variant)),
      license_repository_(NewLicenseRepository(mongo, variant)),
      vantor_service_repository_(vantor::NewServiceRepository(mongo)),
      vantor_group_repository_(vantor::NewGroupRepository(mongo)) {}

using vx8importer::DocumentWrite;
using vx8importer::PreparedDocument;
using vx8importer::RecordKind;
using vx8importer::RecordOutcome;

namespace {

// An upsert's document, when it could be built.
void AddUpsert(std::vector<PreparedDocument>& documents, std::string_view database, std::string_view collection,
               const mongodb::EncodedUpdate& encoded) {
  if (!encoded) return;
  documents.push_back({.database = database,
                       .collection = collection,
                       .write = DocumentWrite::kUpsert,
                       .filter = encoded->filter.get(),
                       .document = encoded->update.get()});
}

}  // namespace

std::vector<PreparedDocument> PreparedServiceRecord::Documents() const {
  std::vector<PreparedDocument> documents;
  const auto* prepared = std::get_if<PreparedServiceInstance>(&record);
  if (prepared == nullptr) {
    const auto& group = std::get<PreparedServiceGroup>(record);
    if (!group.group || !group.converted) return documents;
    if (group.policy_upsert) AddUpsert(documents, database, "policy", *group.policy_upsert);
    AddUpsert(documents, database, "group", group.group_write.upsert);
    AddUpsert(documents, vantor::kConsoleDatabase, vantor::kGroupsCollection, group.platform_group_write.upsert);
    return documents;
  }
  if (!prepared->converted) return documents;
  AddUpsert(documents, database, "instance", prepared->instance_upsert);
  if (prepared->policy_upsert) AddUpsert(documents, database, "policy", *prepared->policy_upsert);
  if (prepared->license_upsert) AddUpsert(documents, database, "license", *prepared->license_upsert);
  AddUpsert(documents, vantor::kConsoleDatabase, vantor::kServiceCollection, prepared->service_upsert);
  return documents;
}

PreparedServiceRecord ServiceImporter::PrepareRecord(RecordKind kind,
                                                     const vx8importer::InventoryRecord& record) const {
  if (kind == RecordKind::kGroup) return PreparedServiceRecord(variant_.database, PrepareGroup(record));
  return PreparedServiceRecord(variant_.database, PrepareInstance(record));
}

PreparedServiceInstance ServiceImporter::PrepareInstance(const vx8importer::InventoryRecord& record) const {
  PreparedServiceInstance prepared{.instance = NewVx8Instance(record)};
  if (!prepared.instance) return prepared;
  Vx8Instance& instance = *prepared.instance;
  instance.AccountID = root_account_id_;
  prepared.converted = ToVx10Instance(instance, variant_);
  if (!prepared.converted) return prepared;
  prepared.instance_upsert = instance_repository_.Encode(*prepared.converted);
  if (variant_.instance_owns_policy && instance.Settings && !instance.Settings->empty()) {
    prepared.policy_upsert = EncodeInstancePolicy(instance);
  }
  prepared.license_upsert = EncodeLicense(instance);
  prepared.service_upsert =
      vantor::ServiceRepository::Encode(ToServiceInstance(*prepared.converted, variant_.product_type));
  return prepared;
}

PreparedServiceGroup ServiceImporter::PrepareGroup(const vx8importer::InventoryRecord& record) const {
  PreparedServiceGroup prepared{.group = NewVX8Group(record)};
  if (!prepared.group) return prepared;
  Vx8Group& group = *prepared.group;
  group.AccountID = root_account_id_;
  prepared.converted = ToVx10Group(group);
  if (!prepared.converted) return prepared;
  Vx10Group& stored = *prepared.converted;
  stored.PolicyID = document::ObjectId();  // all zero: the group has no policy
  if (group.Settings && !group.Settings->empty()) {
    Result<GroupPolicy> policy = ToGroupPolicy(group, variant_.group_policy_form);
    if (policy) {
      stored.PolicyID = policy->ID;
      prepared.policy_upsert = policy_repository_.EncodeGroupPolicy(*policy);
    } else {
      prepared.policy_upsert = Fail(policy.error());
    }
  }
  prepared.group_write = GroupRepository::Encode(stored);
  prepared.platform_group_write = vantor::GroupRepository::Encode(ToServiceGroup(stored, variant_.product_type));
  return prepared;
}


Result<RecordOutcome> ServiceImporter::Check(const PreparedServiceRecord& prepared) const {
  if (const auto* instance = std::get_if<PreparedServiceInstance>(&prepared.record)) {
    if (!instance->instance) return Fail(instance->instance.error());
    if (!instance->converted) {
      return FailWrap("failed to convert VX8 instance to VX10 instance", instance->converted.error());
    }
    return RecordOutcome::kImported;
  }
  const auto& group = std::get<PreparedServiceGroup>(prepared.record);
  if (!group.group) return FailWrap("failed to create VX8 group", group.group.error());
  logger::Info("Start Importing group", {logger::String("GroupID", group.group->ID)});
  if (!group.converted) return FailWrap("failed to convert VX8 group to VX10 group", group.converted.error());
  return RecordOutcome::kImported;
}

Result<RecordOutcome> ServiceImporter::Send(PreparedServiceRecord& record) {
  const auto* instance = std::get_if<PreparedServiceInstance>(&record.record);
  if (instance == nullptr) return SendGroup(std::get<PreparedServiceGroup>(record.record));
  const PreparedServiceInstance& prepared = *instance;
  Result<Vx10Instance> stored = instance_repository_.UpsertOne(prepared.instance_upsert);
  if (!stored) return FailWrap(fmt::format("failed to insert VX10 {} instance", variant_.text_name), stored.error());

  if (prepared.policy_upsert) {
    // The instance document already points at this policy; a policy that
    // could not be written leaves that pointer dangling, so say so.
    if (Status written = policy_repository_.UpsertInstancePolicy(*prepared.policy_upsert); !written) {
      logger::Warn(fmt::format("Failed to upsert {} instance policy", variant_.text_name),
                   {logger::Err(written.error())});
    }
  }

  ImportLicense(*prepared.instance, prepared.license_upsert, *stored);

  if (Status service = vantor_service_repository_.UpsertOne(prepared.service_upsert); !service) {
    return FailWrap(fmt::format("failed to insert VX10 {} service", variant_.text_name), service.error());
  }
  return RecordOutcome::kImported;
}

Result<RecordOutcome> ServiceImporter::Preview(const PreparedServiceRecord& prepared) const {
  if (const auto* group = std::get_if<PreparedServiceGroup>(&prepared.record)) {
    if (group->policy_upsert && !*group->policy_upsert) {
      return FailWrap("failed to create group policy", group->policy_upsert->error());
    }
    return RecordOutcome::kImported;
  }
  const auto& instance = std::get<PreparedServiceInstance>(prepared.record);
  if (!instance.instance_upsert) {
    return FailWrap(fmt::format("failed to insert VX10 {} instance", variant_.text_name),
                    instance.instance_upsert.error());
  }
  WarnAsTheImportWould(instance);
  return RecordOutcome::kImported;
}

void ServiceImporter::WarnAsTheImportWould(const PreparedServiceInstance& prepared) const {
  if (prepared.policy_upsert && !*prepared.policy_upsert) {
    logger::Warn(fmt::format("Failed to upsert {} instance policy", variant_.text_name),
                 {logger::Err(prepared.policy_upsert->error())});
  }
  if (!prepared.license_upsert) WarnLicenseNotConverted(*prepared.instance, prepared.license_upsert.error());
}

void ServiceImporter::ImportLicense(const Vx8Instance& instance,
                                    const Result<mongodb::EncodedUpdate>& license_upsert, Vx10Instance& stored) {
  if (!license_upsert) {
    WarnLicenseNotConverted(instance, license_upsert.error());
    return;
  }
  Result<License> stored_license = license_repository_.UpsertOne(*license_upsert);
  if (!stored_license) {
    logger::Warn("Failed to upsert VX10 license", {logger::Err(stored_license.error())});
    return;
  }
  stored.LicenseID = stored_license->ID;
  if (Status linked = instance_repository_.Rewrite(stored); !linked) {
    logger::Warn("Failed to update VX10 instance with license ID", {logger::Err(linked.error())});
  }
}

Result<RecordOutcome> ServiceImporter::SendGroup(const PreparedServiceGroup& prepared) {
  if (prepared.policy_upsert) {
    if (Status written = policy_repository_.UpsertGroupPolicy(*prepared.policy_upsert); !written) {
      return FailWrap("failed to create group policy", written.error());
    }
    logger::Info("Imported group configuration", {logger::String("GroupName", prepared.group->Name)});
  }
  if (Status written = group_repository_.UpsertOne(prepared.group_write); !written) {
    return FailWrap("failed to insert VX10 group", written.error());
  }
  if (Status written = vantor_group_repository_.UpsertOne(prepared.platform_group_write); !written) {
    return FailWrap("failed to insert VX10 group service", written.error());
  }
  return RecordOutcome::kImported;
}

Result<vx8importer::VpackOutcome> ServiceImporter::ImportVpack(const std::string& folder,
                                                               vx8importer::ProgressMeter& progress) {
  return vpack::VpackImporter(s3_client_, variant_.vpack, pass()).ImportVpack(folder, progress);
}

}  // namespace scanning
