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

Status GroupRepository::InsertOne(const Result<document::Bson>& document) const {
  return mongodb::InsertOneLogged(coll_.get(), document, "Failed to insert VX10 group document");
}

Status SendGroupWrite(mongoc_collection_t* collection, const GroupWrite& write) {
  if (write.clearing) (void)mongodb::DeleteMany(collection, **write.clearing);
  return mongodb::SendUpdate(collection, write.upsert, mongodb::IfNoMatch::kInsert);
}

GroupWrite GroupRepository::Encode(const Group& group) {
  GroupWrite write{.upsert = mongodb::EncodeUpdate(group, kByAccountAndID, kUpsertedKeys), .clearing = std::nullopt};
  if (group.IsDefault) {
    if (Result<document::Bson> others = document::EncodeKeys(group, kOtherDefaultGroups)) {
      write.clearing = std::move(*others);
    }
  }
  return write;
}

Status GroupRepository::UpsertOne(const GroupWrite& write) const { return SendGroupWrite(coll_.get(), write); }

}  // namespace vantor
