#pragma once

// The collection `policy` of a scanning service's database: the policies of
// groups that have settings and, for services whose instances own a policy,
// the instances' own policies.

#include <optional>

#include "common/document/object_id.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/variant.h"
#include "vx8importer/product/scanning/vx8_group.h"
#include "vx8importer/product/scanning/vx8_instance.h"

namespace scanning {

class PolicyRepository {
 public:
  PolicyRepository(mongodb::CollectionHandle coll, GroupPolicyForm group_policy_form)
      : coll_(std::move(coll)), group_policy_form_(group_policy_form) {}

  // Writes the group's policy under the group's `_id`, creating it when
  // missing, and gives that identifier (none for an empty `_id`). Fails with
  // "invalid ObjectID: ..." or the store's error.
  Result<std::optional<document::ObjectId>> UpsertOne(const Vx8Group& group) const;

  // Writes the policy that holds the instance's settings under the
  // instance's `_id`, creating it when missing, and gives that identifier.
  // Fails with "invalid ObjectID: ..." or the store's error.
  Result<std::optional<document::ObjectId>> UpsertInstancePolicy(const Vx8Instance& instance) const;

 private:
  mongodb::CollectionHandle coll_;
  GroupPolicyForm group_policy_form_;
};

PolicyRepository NewPolicyRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
