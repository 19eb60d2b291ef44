/*
 * Opens the policy collections on a client and stores single policies. Create puts the given
 * identifier into the record, encodes it and inserts it, stopping at the first step that fails.
 */
#include "vx8importer/product/kiosk_common/policy_repositories.h"

namespace kiosk_common {

PolicyRepository NewPolicyRepository(const mongodb::Client& client) {
  return PolicyRepository(client.Collection(kPolicyDatabase, kPoliciesCollection));
}

PolicyConfigurationsRepository NewPolicyConfigurationsRepository(const mongodb::Client& client) {
  return PolicyConfigurationsRepository(client.Collection(kPolicyDatabase, kPolicyConfigurationsCollection));
}

QJ4PolicyConfigurationsRepository NewQJ4PolicyConfigurationsRepository(const mongodb::Client& client) {
  return QJ4PolicyConfigurationsRepository(client.Collection(kPolicyDatabase, kQJ4PolicyConfigurationsCollection));
}

// The attributes are a private copy, so setting the identifier does not affect the caller.
// Encoding comes after that, which makes the returned record match the inserted document.
Result<Policy> PolicyRepository::Create(Policy attributes, Result<std::string> policy_id) const {
  if (!policy_id) return Fail(policy_id.error());
  attributes.PolicyID = std::move(*policy_id);
  Result<document::Bson> doc = document::Encode(attributes);
  if (!doc) return Fail(doc.error());
  if (Status stored = mongodb::InsertOne(coll_.get(), **doc); !stored) return Fail(stored.error());
  return attributes;
}

}  // namespace kiosk_common
