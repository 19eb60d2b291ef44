#pragma once

// The three policy collections of `pmp_device`: `policies`,
// `policy_configurations` and `qj4_vpacks`. Each repository holds only its
// collection handle and returns the store's errors unchanged.

#include <string>

#include "common/document/codec.h"
#include "common/mongodb/client.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk_common/policy.h"

namespace kiosk_common {

class PolicyRepository {
 public:
  explicit PolicyRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // The document of `attributes` as a new policy under `policy_id`, a fresh
  // identifier (NewUUIDv4) or why none could be made: whatever `policyId`
  // the attributes held is replaced. Built ahead of its insert: it needs no
  // store.
  static Result<document::Bson> Encode(Policy attributes, const Result<std::string>& policy_id);
  // Inserts the document built, or fails with why it could not be.
  Status Insert(const Result<document::Bson>& document) const;

 private:
  mongodb::CollectionHandle coll_;
};

// Stores configuration lists of one document type (R) in one ordered insert:
// an empty list stores nothing, and when the store refuses a document those
// ahead of it stay stored.
template <document::Record R>
class ConfigurationsRepository {
 public:
  explicit ConfigurationsRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // The list's documents, encoded ahead by document::EncodeAll.
  Status InsertMany(const mongodb::EncodedDocuments& configurations) const {
    return mongodb::SendInsertMany(coll_.get(), configurations);
  }

 private:
  mongodb::CollectionHandle coll_;
};

using PolicyConfigurationsRepository = ConfigurationsRepository<QJ5PolicyConfiguration>;
using QJ4PolicyConfigurationsRepository = ConfigurationsRepository<QJ4PolicyConfiguration>;

PolicyRepository NewPolicyRepository(const mongodb::Client& client);
PolicyConfigurationsRepository NewPolicyConfigurationsRepository(const mongodb::Client& client);
QJ4PolicyConfigurationsRepository NewQJ4PolicyConfigurationsRepository(const mongodb::Client& client);

}  // namespace kiosk_common
