#pragma once

// The collection `group` of a scanning service's database.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/variant.h"
#include "vx8importer/product/scanning/vx10_group.h"
#include "vx8importer/product/vantor/group_repository.h"

namespace scanning {

class GroupRepository {
 public:
  explicit GroupRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // The group's write under its account and `_id` (vantor::GroupWrite): a
  // default group clears every default group of its account, whoever wrote
  // it. Building needs no store.
  static vantor::GroupWrite Encode(const Vx10Group& group);
  Status UpsertOne(const vantor::GroupWrite& write) const;

 private:
  mongodb::CollectionHandle coll_;
};

GroupRepository NewGroupRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
