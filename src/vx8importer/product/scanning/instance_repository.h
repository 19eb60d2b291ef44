#pragma once

// The collection `instance` of a scanning service's database.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/keyed_update.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/variant.h"
#include "vx8importer/product/scanning/vx10_instance.h"

namespace scanning {

class InstanceRepository {
 public:
  // `writes_policy_id`: the service's instances own a policy, and the
  // instance document carries its identifier (`policyId`).
  InstanceRepository(mongodb::CollectionHandle coll, bool writes_policy_id)
      : coll_(std::move(coll)), writes_policy_id_(writes_policy_id) {}

  // The write of an instance under its account and deployment, built ahead
  // of its turn: it needs no store.
  mongodb::EncodedUpdate Encode(const Vx10Instance& instance) const;
  // Writes the encoded instance, creating the document when none matches,
  // and reads it back. Every imported key is set, empty or not; keys the
  // importer does not own stay as stored. Fails with the encoder's or the
  // store's error, or mongodb::ErrNoDocuments when the read finds nothing.
  Result<Vx10Instance> UpsertOne(const mongodb::EncodedUpdate& encoded) const;
  // The same write and read for an instance written once already, where only
  // its being stored matters: the document read back is not read into a
  // record. Every key it has that the record reads is one the write sets or
  // one the first read back read, so reading it again could not fail.
  Status Rewrite(const Vx10Instance& instance) const;

 private:
  mongodb::CollectionHandle coll_;
  bool writes_policy_id_;
};

InstanceRepository NewInstanceRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
