#pragma once

// The collection `group` of a scanning service's database.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/variant.h"
#include "vx8importer/product/scanning/vx10_group.h"

namespace scanning {

class GroupRepository {
 public:
  explicit GroupRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Writes the group under its account and `_id`, creating the document when
  // none matches. A default group first removes every default group of its
  // account, whoever wrote it (a stored copy of itself included, written
  // again right after), so the account keeps one; that removal's outcome is
  // not examined. Fails with the store's error.
  Status UpsertOne(const Vx10Group& group) const;

 private:
  mongodb::CollectionHandle coll_;
};

GroupRepository NewGroupRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
