#pragma once

// The importer of the ICAP scanning service (product type "ZNICAP"): its
// instances, groups, policies and licences in "vantor_znicap", their entries
// in the platform inventory, and its vpack files.

#include <memory>
#include <string>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "vx8importer/product/scanning/importer.h"
#include "vx8importer/product/scanning/variant.h"

namespace znicap {

// Each instance owns a policy holding its settings (`policyId` is the
// instance's own `_id`); a group's policy is described by the group's name
// and names the instance identifier it comes from.
inline constexpr scanning::ServiceVariant kVariant{
    .product_type = "ZNICAP",
    .database = "vantor_znicap",
    .text_name = "ZNICAP",
    .instance_owns_policy = true,
    .group_policy_form = scanning::GroupPolicyForm::kFromInstance,
    .vpack = vpack::kZnIcapVariant,
};

using ZNICAPImporter = scanning::ServiceImporter;

// Takes collection handles only and contacts no server; built for a
// preview, it writes nothing. The clients must outlive the importer.
std::unique_ptr<ZNICAPImporter> NewICAPImport(std::string root_account_id, const mongodb::Client& mongo,
                                              const awss3::Client& s3,
                                            vx8importer::Pass pass = vx8importer::Pass::kImport);

}  // namespace znicap
