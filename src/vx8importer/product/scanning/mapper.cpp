/*
 * Converts backup records into the documents to store, without touching a store. JSON is first
 * decoded into a backup instance or group, whose identifiers are still text; the conversions then
 * parse them and pass on the parser's error when that fails. Licence and policies are built from
 * the backup record, while the platform-wide service and group records are built from the already
 * converted instance and group. A group's policy link must therefore be set before its platform
 * record is made.
 */
#include "vx8importer/product/scanning/mapper.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "common/backuprecord/reader.h"
#include "common/backuprecord/settings_origin.h"
#include "vx8importer/product/scanning/errors.h"
#include "vx8importer/product/scanning/status_tables.h"

namespace scanning {

Result<Vx8Instance> NewVx8Instance(const nlohmann::json& record) {
  return backuprecord::DecodeInventoryRecord<Vx8Instance>(record);
}

Result<Vx8Group> NewVX8Group(const nlohmann::json& record) {
  return backuprecord::DecodeInventoryRecord<Vx8Group>(record);
}

Result<Vx10Instance> ToVx10Instance(const Vx8Instance& instance, const ServiceVariant& variant) {
  // Decided from the backup instance, so clearing the stored settings further down cannot change
  // the answer.
  const bool inherit_from_policy = backuprecord::InheritsGroupPolicy(instance);
  Result<std::optional<document::ObjectId>> id = document::StringToObjectID(instance.ID);
  if (!id) return Fail(id.error());
  Result<std::optional<document::ObjectId>> group_id = document::StringToObjectID(instance.GroupID);
  if (!group_id) return Fail(group_id.error());

  // Some backup values fill two stored fields: `LastSeen` also becomes `LastSyncSettings`,
  // `VpackVersion` also `PolicyVpackVersion`, and `VpackEnabled` also `VpackReceived`.
  Vx10Instance stored{
      .ID = *id,
      .AccountID = instance.AccountID,
      .DeploymentID = instance.DeploymentID,
      .Name = instance.Name,
      .LicenseID = std::nullopt,  // linked once the licence is stored
      .GroupID = *group_id,
      .URL = instance.URL,
      .Version = instance.Version,
      .Status = std::string(StoredStatus(instance.Status)),
      .EnrolledAt = instance.EnrolledAt,
      .LastSeen = instance.LastSeen,
      .LastReported = instance.LastReported,
      .VpackVersion = instance.VpackVersion,
      .VpackEnabled = instance.VpackEnabled,
      .PolicyVpackVersion = instance.VpackVersion,
      .HealthStatus = std::string(StoredHealthStatus(instance.StatusCode)),
      .Platform = instance.Platform,
      .Settings = instance.Settings,
      .InheritFromPolicy = inherit_from_policy,
      .RemoteIP = instance.IP,
      .LastSyncSettings = instance.LastSeen,
      .VpackReceived = instance.VpackEnabled,
      .StatusMessages = instance.StatusMessages,
  };
  if (variant.instance_owns_policy) {
    // The settings live in the instance's own policy, whether or not it has any.
    stored.PolicyID = *id;
    // Nothing is lost here: `ToInstancePolicy` takes the settings from the backup instance, and
    // gives the policy the same identifier as the instance, so the link set above matches it
    // without a lookup.
    stored.Settings.reset();
  }
  return stored;
}

Result<License> ToVx10License(const Vx8Instance& instance) {
  // An instance without a licence object ends here with an error; past this check the optional can
  // be dereferenced.
  if (!instance.LicenseInfo) return Fail(ErrInvalidLicenseInfo);
  Result<std::optional<document::ObjectId>> instance_id = document::StringToObjectID(instance.ID);
  if (!instance_id) return Fail(instance_id.error());
  const License& terms = *instance.LicenseInfo;
  // Only the terms come from the licence object; account, instance and deployment come from the
  // instance that holds it.
  return License{
      .ID = std::nullopt,  // the store gives a new licence its identifier
      .AccountID = instance.AccountID,
      .InstanceID = *instance_id,
      .DeploymentID = instance.DeploymentID,
      .Expiration = terms.Expiration,
      .LicenseType = terms.LicenseType,
      .ProductName = terms.ProductName,
      .LicensedEngines = terms.LicensedEngines,
      .ProductID = terms.ProductID,
      .MaxDeviceCount = terms.MaxDeviceCount,
      .IsUsing = true,
  };
}

Result<InstancePolicy> ToInstancePolicy(const Vx8Instance& instance) {
  Result<std::optional<document::ObjectId>> id = document::StringToObjectID(instance.ID);
  if (!id) return Fail(id.error());
  return InstancePolicy{.ID = *id, .AccountID = instance.AccountID, .Settings = instance.Settings};
}

// Expects an instance that `ToVx10Instance` has converted: `Status` is copied in its stored form,
// while the stored health status goes through a second table to become the service's code.
vantor::Service ToServiceInstance(const Vx10Instance& instance, std::string_view product_type) {
  return vantor::Service{
      .AccountID = instance.AccountID,
      .ServiceID = document::ObjectIDText(instance.ID),
      .ServiceName = instance.Name,
      .ProductType = std::string(product_type),
      .OS = instance.Platform,
      .GroupID = document::ObjectIDText(instance.GroupID),
      .DeploymentID = instance.DeploymentID,
      .VpackVersion = instance.VpackVersion,
      .HealthStatus = std::string(ServiceHealthCode(instance.HealthStatus)),
      .Status = instance.Status,
      .Version = instance.Version,
      .LocalIP = instance.RemoteIP,
      .LastSeen = instance.LastSeen,
      .LastReport = instance.LastReported,
      .HealthStatusMessage = instance.StatusMessages,
  };
}

Result<Vx10Group> ToVx10Group(const Vx8Group& group) {
  Result<std::optional<document::ObjectId>> id = document::StringToObjectID(group.ID);
  if (!id) return Fail(id.error());
  return Vx10Group{
      .ID = *id,
      .AccountID = group.AccountID,
      .Name = group.Name,
      .Description = group.Description,
      .IsDefault = group.IsDefault,
      .LastUpdate = group.LastUpdate,
      .PolicyID = std::nullopt,  // set by the importer: the policy written, or none
  };
}

Result<GroupPolicy> ToGroupPolicy(const Vx8Group& group, GroupPolicyForm form) {
  Result<std::optional<document::ObjectId>> id = document::StringToObjectID(group.ID);
  if (!id) return Fail(id.error());
  // Only the description depends on the form. For a group named "Web" described as "Front end",
  // `kFromInstance` gives "This policy is imported from Web group" and the other form "This policy
  // is imported from Front end group"; the policy's name is "Policy imported from Web" in both.
  const std::string& described = form == GroupPolicyForm::kFromInstance ? group.Name : group.Description;
  // The policy takes the group's own identifier, and all three dates come from the group's last
  // update rather than the clock, so converting the same group again gives the same policy.
  return GroupPolicy{
      .ID = *id,
      .Name = fmt::format("Policy imported from {}", group.Name),
      .Description = fmt::format("This policy is imported from {} group", described),
      .AccountID = group.AccountID,
      .VpackVersion = group.VpackVersion,
      .Platform = group.PlatformGroup,
      .FromInstanceGroupName = group.Name,
      .FromInstanceID = *id,
      .LastUpdate = group.LastUpdate,
      .LastUpdated = group.LastUpdate,
      .CreatedAt = group.LastUpdate,
      .GroupIDs = {group.ID},  // the backup's text as written, letter case kept
      .Settings = group.Settings,
      .IsDefault = false,
  };
}

vantor::Group ToServiceGroup(const Vx10Group& group, std::string_view product_type) {
  // A missing identifier and an all-zero one both mean no policy, and both become an empty string
  // in the platform record instead of a row of zeros.
  const bool has_policy = group.PolicyID && !group.PolicyID->IsZero();
  return vantor::Group{
      .ID = group.ID,
      .AccountID = group.AccountID,
      .GroupID = document::ObjectIDText(group.ID),
      .GroupName = group.Name,
      .IsDefault = group.IsDefault,
      .Description = group.Description,
      .ProductType = std::string(product_type),
      .PolicyID = has_policy ? group.PolicyID->Hex() : std::string(),
      .LastUpdated = group.LastUpdate,
  };
}

}  // namespace scanning
