#pragma once

// The collection `policy` of a scanning service's database: the policies of
// groups that have settings and, for services whose instances own a policy,
// the instances' own policies. The mapper builds them (ToGroupPolicy,
// ToInstancePolicy); this repository only stores them.

#include <optional>

#include "common/document/object_id.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/keyed_update.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/policy.h"
#include "vx8importer/product/scanning/variant.h"

namespace scanning {

class PolicyRepository {
 public:
  PolicyRepository(mongodb::CollectionHandle coll, GroupPolicyForm group_policy_form)
      : coll_(std::move(coll)), group_policy_form_(group_policy_form) {}

  // The write of a group's policy under its `_id` (the group's), with the
  // keys of the service's policy form, built ahead of its turn.
  mongodb::EncodedUpdate EncodeGroupPolicy(const GroupPolicy& policy) const;
  // Writes the encoded group policy, creating it when missing. Fails with
  // the encoder's or the store's error.
  Status UpsertGroupPolicy(const mongodb::EncodedUpdate& encoded) const;

  // The write of the policy that holds an instance's settings, under its
  // `_id` (the instance's), built ahead of its turn: it needs no store.
  static mongodb::EncodedUpdate EncodeInstancePolicy(const InstancePolicy& policy);
  // Writes the encoded instance policy, creating it when missing. Fails with
  // the encoder's or the store's error.
  Status UpsertInstancePolicy(const mongodb::EncodedUpdate& encoded) const;

 private:
  mongodb::CollectionHandle coll_;
  GroupPolicyForm group_policy_form_;
};

PolicyRepository NewPolicyRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
