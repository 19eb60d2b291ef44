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

  // Writes the instance under its account and deployment, creating the
  // document when none matches, and reads it back. Every imported key is set,
  // empty or not; keys the importer does not own stay as stored. Fails with
  // the encoder's or the store's error, or mongodb::ErrNoDocuments when the
  // read finds nothing.
  Result<Vx10Instance> UpsertOne(const Vx10Instance& instance) const;
  // The same write, with its documents built ahead by Encode, which needs no
  // store.
  mongodb::EncodedUpdate Encode(const Vx10Instance& instance) const;
  Result<Vx10Instance> UpsertOne(const mongodb::EncodedUpdate& encoded) const;

 private:
  mongodb::CollectionHandle coll_;
  bool writes_policy_id_;
};

InstanceRepository NewInstanceRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
