/*
 * Reads one stored document and names the keys on which it differs from what a write would set.
 * CompareUpdate unwraps an encoded update for CompareSet, which takes the `$set` body out through
 * SetKeys and passes it to CompareDocument, where the read takes place.
 */
#include "common/mongodb/stored_comparison.h"

#include <optional>

#include "common/document/bson_comparison.h"
#include "common/mongodb/collection_ops.h"

namespace mongodb {

Result<StoredComparison> CompareDocument(mongoc_collection_t* collection, const bson_t& filter,
                                         const bson_t& document) {
  StoredComparison comparison{.collection = mongoc_collection_get_name(collection),
                              .identity = document::FilterText(filter)};
  Result<std::optional<document::Bson>> stored = FindOneDocument(collection, filter);
  if (!stored) return Fail(stored.error());
  // No match is a successful result: `found` stays false, so equal() is false although
  // `differing_keys` is empty.
  if (!stored->has_value()) return comparison;
  comparison.found = true;
  comparison.differing_keys = document::DifferingKeys(document, ***stored);
  return comparison;
}

Result<StoredComparison> CompareUpdate(mongoc_collection_t* collection, const EncodedUpdate& encoded) {
  if (!encoded) return Fail(encoded.error());
  return CompareSet(collection, *encoded->filter, *encoded->update);
}

bool SetKeys(const bson_t& update, bson_t& keys) {
  bson_iter_t set;
  if (!bson_iter_init_find(&set, &update, "$set") || !BSON_ITER_HOLDS_DOCUMENT(&set)) return false;
  std::uint32_t length = 0;
  const std::uint8_t* data = nullptr;
  bson_iter_document(&set, &length, &data);
  // A view, not a copy: `keys` owns no bytes, so it needs no bson_destroy and must not outlive
  // `update`.
  return bson_init_static(&keys, data, length);
}

Result<StoredComparison> CompareSet(mongoc_collection_t* collection, const bson_t& filter, const bson_t& update) {
  bson_t keys;
  if (!SetKeys(update, keys)) return Fail("compare update: the update has no $set document");
  return CompareDocument(collection, filter, keys);
}

}  // namespace mongodb
