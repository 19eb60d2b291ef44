#pragma once

// The accounts of the target console ("tbl_account" in "qel"), read only.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/settings/vx10_settings_documents.h"

namespace vx8importer {

class VX10AccountRepository {
 public:
  explicit VX10AccountRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // The root account: the one whose `_id` equals its own `account_default`.
  // When none does, the error is mongodb::ErrNoDocuments (of the not-found kind); when
  // several do, the first the server yields.
  Result<VX10AccountDocument> FindRootAccount() const;

 private:
  mongodb::CollectionHandle coll_;
};

VX10AccountRepository newVX10AccountRepository(const mongodb::Client& client);

}  // namespace vx8importer
