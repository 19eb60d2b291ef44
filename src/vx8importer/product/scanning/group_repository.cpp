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

vantor::GroupWrite GroupRepository::Encode(const Vx10Group& group) {
  vantor::GroupWrite write{.upsert = mongodb::EncodeUpdate(group, kByAccountAndID, kImportedKeys),
                           .clearing = std::nullopt};
  if (group.IsDefault) {
    if (Result<document::Bson> defaults = document::EncodeKeys(group, kDefaultGroupsOfAccount)) {
      write.clearing = std::move(*defaults);
    }
  }
  return write;
}

Status GroupRepository::UpsertOne(const vantor::GroupWrite& write) const {
  return vantor::SendGroupWrite(coll_.get(), write);
}

}  // namespace scanning
