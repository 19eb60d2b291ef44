#include "vx8importer/product/vantor/group_repository.h"

#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/keyed_update.h"
#include "common/mongodb/logged_insert.h"
#include "vx8importer/product/vantor/inventory_collections.h"

namespace vantor {
namespace {

// Only ever built from a default group, so `isDefault` is true.
constexpr auto kOtherDefaultGroups = document::Keys<Group>("account_id", "isDefault", "productType");
constexpr auto kByAccountAndID = document::Keys<Group>("account_id", "_id");
constexpr auto kUpsertedKeys = document::Keys<Group>("_id", "account_id", "groupID", "groupName", "description",
                                                     "isDefault", "productType", "policyID", "lastUpdated");

}  // namespace

GroupRepository NewGroupRepository(const mongodb::Client& client) {
  return GroupRepository(client.Collection(kConsoleDatabase, kGroupsCollection));
}

Status GroupRepository::InsertOne(const Group& group) const {
  return mongodb::InsertOneLogged(coll_.get(), group, "Failed to insert VX10 group document");
}

Status GroupRepository::UpsertOne(const Group& group) const {
  if (group.IsDefault) {
    if (Result<document::Bson> others = document::EncodeKeys(group, kOtherDefaultGroups)) {
      // Not examined: a failed clean-up must not keep the group itself from being written.
      (void)mongodb::DeleteMany(coll_.get(), **others);
    }
  }
  return mongodb::UpdateByKeys(coll_.get(), group, kByAccountAndID, kUpsertedKeys, mongodb::IfNoMatch::kInsert);
}

}  // namespace vantor
