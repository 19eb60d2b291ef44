#pragma once

// Writes groups into the platform-wide inventory: kiosk importers insert
// them, the scanning-service importers upsert them.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/vantor/group.h"

namespace vantor {

class GroupRepository {
 public:
  explicit GroupRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Inserts the group as a new document, without looking for an existing
  // one. A refusal is both logged ("Failed to insert VX10 group document"),
  // the inventory's record of what was refused, and returned unchanged, for
  // the importer to fail the record (common/mongodb/logged_insert.h).
  Status InsertOne(const Group& group) const;

  // Writes the group under its account and `_id`, creating it when missing.
  // A default group first removes the account's other default groups of the
  // same product type (a stored copy of itself included, which is then
  // written again), so each account keeps one default group per product
  // type; that deletion's outcome is not examined. The store's error is
  // returned unchanged; nothing is logged.
  Status UpsertOne(const Group& group) const;

 private:
  mongodb::CollectionHandle coll_;
};

// The repository of "groups" in "vantor_console".
GroupRepository NewGroupRepository(const mongodb::Client& client);

}  // namespace vantor
