#pragma once

// The importer of the Core scanning service (product type "ZNCORE"): its
// instances, groups, policies and licences in "vantor_zncore", their entries
// in the platform inventory, and its vpack files.

#include <memory>
#include <string>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "vx8importer/product/scanning/importer.h"
#include "vx8importer/product/scanning/variant.h"

namespace zncore {

// Instances keep their settings in their own document; a group's policy is
// described by the group's description and marked not default.
inline constexpr scanning::ServiceVariant kVariant{
    .product_type = "ZNCORE",
    .database = "vantor_zncore",
    .text_name = "ZnCore",
    .instance_owns_policy = false,
    .group_policy_form = scanning::GroupPolicyForm::kWithDefaultFlag,
    .vpack = vpack::kZnCoreVariant,
};

using CoreImporter = scanning::ServiceImporter;

// Takes collection handles only and contacts no server; built for a
// preview, it writes nothing. The clients must outlive the importer.
// "Import", not "Importer": the constructor's established name, like
// znicap::NewICAPImport.
std::unique_ptr<CoreImporter> NewCoreImport(std::string root_account_id, const mongodb::Client& mongo,
                                            const awss3::Client& s3,
                                            vx8importer::Pass pass = vx8importer::Pass::kImport);

}  // namespace zncore
