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

Result<document::Bson> PolicyRepository::Encode(Policy attributes, const Result<std::string>& policy_id) {
  if (!policy_id) return Fail(policy_id.error());
  attributes.PolicyID = *policy_id;
  return document::Encode(attributes);
}

Status PolicyRepository::Insert(const Result<document::Bson>& document) const {
  if (!document) return Fail(document.error());
  return mongodb::InsertOne(coll_.get(), **document);
}

}  // namespace kiosk_common
