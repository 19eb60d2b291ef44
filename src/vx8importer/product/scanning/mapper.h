#pragma once

// The conversions of the scanning-service importers: inventory records into
// typed backup records, backup records into the service's stored records, and
// stored records into the platform-wide inventory's records. They read and
// write nothing. Callers stamp the backup record's `AccountID` with the root
// account before converting, so every conversion copies that account.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/document/object_id.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/license.h"
#include "vx8importer/product/scanning/policy.h"
#include "vx8importer/product/scanning/variant.h"
#include "vx8importer/product/scanning/vx10_group.h"
#include "vx8importer/product/scanning/vx10_instance.h"
#include "vx8importer/product/scanning/vx8_group.h"
#include "vx8importer/product/scanning/vx8_instance.h"
#include "vx8importer/product/vantor/group.h"
#include "vx8importer/product/vantor/service.h"

namespace scanning {

// An inventory record read into a backup record: keys matched exactly or else
// regardless of letter case, types checked strictly. The decoder's error
// is returned unchanged.
Result<Vx8Instance> NewVx8Instance(const nlohmann::json& record);
Result<Vx8Group> NewVX8Group(const nlohmann::json& record);

// The instance as the service stores it, without a licence. Fails on an `id`
// or `groupId` that is not an identifier.
Result<Vx10Instance> ToVx10Instance(const Vx8Instance& instance, const ServiceVariant& variant);

// The instance's licence as stored, in use and owned by the instance. Fails
// with ErrInvalidLicenseInfo when the instance carries no licence.
Result<License> ToVx10License(const Vx8Instance& instance);

// The policy that holds an instance's own settings, under the instance's `_id`.
Result<InstancePolicy> ToInstancePolicy(const Vx8Instance& instance);

// The platform inventory's service record of a stored instance.
vantor::Service ToServiceInstance(const Vx10Instance& instance, std::string_view product_type);

// The group as the service stores it, still without its policy.
Result<Vx10Group> ToVx10Group(const Vx8Group& group);

// The policy of a group that has settings, under the group's `_id`: every key
// that either form of the policy document writes is filled.
Result<GroupPolicy> ToGroupPolicy(const Vx8Group& group, GroupPolicyForm form);

// The platform inventory's group record of a stored group.
vantor::Group ToServiceGroup(const Vx10Group& group, std::string_view product_type);

}  // namespace scanning
