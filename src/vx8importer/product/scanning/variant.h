#pragma once

// The Core and ICAP scanning services are imported by one mechanism; this is
// everything that sets one service apart from the other. Each service's
// package declares its description once (zncore::kVariant, znicap::kVariant).

#include <string_view>

#include "vx8importer/product/vpack/vpack_variant.h"

namespace scanning {

// The keys of a group policy document beyond those every service writes.
enum class GroupPolicyForm {
  // Description from the group's description; the group's time under
  // `lastUpdate`; `isDefault` false.
  kWithDefaultFlag,
  // Description from the group's name; `fromInstanceId` (the policy's own
  // identifier); the group's time under `lastUpdated`; no `isDefault`.
  kFromInstance,
};

struct ServiceVariant {
  // The product type of the service's records in the platform inventory: "ZNCORE".
  std::string_view product_type;
  // The service's own database: "vantor_zncore".
  std::string_view database;
  // How error and log texts name the service: "failed to insert VX10 ZnCore instance".
  std::string_view text_name;
  // Each instance owns a policy, identified by the instance's own `_id`, that
  // holds the instance's settings: the instance document then carries that
  // identifier under `policyId` and its `settings` are null.
  bool instance_owns_policy = false;
  GroupPolicyForm group_policy_form = GroupPolicyForm::kWithDefaultFlag;
  // Where the service's vpack files are uploaded.
  vpack::Variant vpack;
};

}  // namespace scanning
