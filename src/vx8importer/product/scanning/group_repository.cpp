#include "vx8importer/product/scanning/group_repository.h"

#include <string>

#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/keyed_update.h"

namespace scanning {
namespace {

// Only ever built from a default group, so `isDefault` is true.
constexpr auto kDefaultGroupsOfAccount = document::Keys<Vx10Group>("accountId", "isDefault");
constexpr auto kByAccountAndID = document::Keys<Vx10Group>("accountId", "_id");
constexpr auto kImportedKeys = document::Keys<Vx10Group>("_id", "accountId", "name", "description", "lastUpdate",
                                                         "isDefault", "policyId");

}  // namespace

GroupRepository NewGroupRepository(const mongodb::Client& client, const ServiceVariant& variant) {
  return GroupRepository(client.Collection(std::string(variant.database), "group"));
}

Status GroupRepository::UpsertOne(const Vx10Group& group) const {
  if (group.IsDefault) {
    if (Result<document::Bson> defaults = document::EncodeKeys(group, kDefaultGroupsOfAccount)) {
      // Not examined: a failed clean-up must not keep the group itself from being written.
      (void)mongodb::DeleteMany(coll_.get(), **defaults);
    }
  }
  return mongodb::UpdateByKeys(coll_.get(), group, kByAccountAndID, kImportedKeys, mongodb::IfNoMatch::kInsert);
}

}  // namespace scanning
