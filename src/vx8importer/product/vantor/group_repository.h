#pragma once

// Writes groups into the platform-wide inventory: kiosk importers insert
// them, the scanning-service importers upsert them.

#include <mongoc/mongoc.h>

#include <optional>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/keyed_update.h"
#include "errors/error.h"
#include "vx8importer/product/vantor/group.h"

namespace vantor {

// A group's upsert under its account and `_id`, built ahead of its turn, and
// for a default group the filter of the other default groups it removes
// first (a stored copy of itself included, which is then written again), so
// each account keeps one default group (per product type, where the
// collection holds several).
struct GroupWrite {
  mongodb::EncodedUpdate upsert;
  std::optional<document::Bson> clearing;
};

// The removal, whose outcome is not examined (a failed clean-up must not keep
// the group itself from being written), then the upsert, creating the group
// when missing. The store's error is returned unchanged; nothing is logged.
Status SendGroupWrite(mongoc_collection_t* collection, const GroupWrite& write);

class GroupRepository {
 public:
  explicit GroupRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Inserts the group as a new document, without looking for an existing
  // one. A refusal is both logged ("Failed to insert VX10 group document"),
  // the inventory's record of what was refused, and returned unchanged, for
  // the importer to fail the record (common/mongodb/logged_insert.h).
  // The group's document is built ahead by document::Encode: building needs
  // no store.
  Status InsertOne(const Result<document::Bson>& document) const;

  // The group's write (GroupWrite): a default group clears the account's
  // other default groups of its product type. Building needs no store.
  static GroupWrite Encode(const Group& group);
  Status UpsertOne(const GroupWrite& write) const;

 private:
  mongodb::CollectionHandle coll_;
};

// The repository of "groups" in "vantor_console".
GroupRepository NewGroupRepository(const mongodb::Client& client);

}  // namespace vantor
