#pragma once

// The kiosk collections of `pmp_device` that hold one document per device,
// group or licence: one repository for all of them, told apart by a
// description of the collection (its name, the two keys that identify a
// stored document, and the texts its failures are logged with).
//
//   inline constexpr RepositoryDescription<VX10QJ5> kQJ5Repository{
//       .collection = "qj5s",
//       .identity = document::Keys<VX10QJ5>("account_id", "device_id"),
//       .lookup_failed = "Error checking QJ5Repository for document",
//       .insert_failed = "Failed to insert QJ5 document"};
//   KioskRepository<VX10QJ5> devices = NewKioskRepository(client, kQJ5Repository);

#include <mongoc/mongoc.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/document/codec.h"
#include "common/document/key_list.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/logged_insert.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk_common/policy.h"

namespace kiosk_common {

// A collection whose documents are only ever inserted names no identity.
template <document::Record R, std::size_t IdentityKeys = 2>
struct RepositoryDescription {
  const char* collection;                       // in `pmp_device`
  document::KeyList<R, IdentityKeys> identity;  // the account, then the device's or group's identifier
  std::string_view lookup_failed;               // error line of a lookup that failed
  std::string_view insert_failed;               // error line of an insert the store refused
};

namespace detail {

// Whether a document matches `filter`. A lookup that fails is logged under
// `lookup_failed` and counts as finding nothing.
bool Existed(mongoc_collection_t* collection, const Result<document::Bson>& filter, std::string_view lookup_failed);

}  // namespace detail

template <document::Record R, std::size_t IdentityKeys = 2>
class KioskRepository {
 public:
  KioskRepository(mongodb::CollectionHandle coll, const RepositoryDescription<R, IdentityKeys>& description)
      : coll_(std::move(coll)), description_(description) {}

  // Whether a document with the record's identifying keys is stored.
  bool Existed(const R& record) const
    requires(IdentityKeys > 0)
  {
    return Existed(EncodeLookup(record));
  }

  // Stores the record as a new document; the store gives it its `_id`. A
  // refusal is logged under `insert_failed` and returned unchanged.
  Status InsertOne(const R& record) const { return InsertOne(document::Encode(record)); }

  // The same two calls with their documents built ahead (document::Encode
  // for the insert): building needs no store.
  Result<document::Bson> EncodeLookup(const R& record) const
    requires(IdentityKeys > 0)
  {
    return document::EncodeKeys(record, description_.identity);
  }
  bool Existed(const Result<document::Bson>& lookup) const
    requires(IdentityKeys > 0)
  {
    return detail::Existed(coll_.get(), lookup, description_.lookup_failed);
  }
  Status InsertOne(const Result<document::Bson>& document) const {
    return mongodb::InsertOneLogged(coll_.get(), document, description_.insert_failed);
  }

 private:
  mongodb::CollectionHandle coll_;
  RepositoryDescription<R, IdentityKeys> description_;
};

// The repository of the described collection. The client must outlive it.
template <document::Record R, std::size_t IdentityKeys>
KioskRepository<R, IdentityKeys> NewKioskRepository(const mongodb::Client& client,
                                                    const RepositoryDescription<R, IdentityKeys>& description) {
  return KioskRepository<R, IdentityKeys>(client.Collection(kPolicyDatabase, description.collection), description);
}

}  // namespace kiosk_common
