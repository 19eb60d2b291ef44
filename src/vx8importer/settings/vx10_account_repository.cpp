#include "vx8importer/settings/vx10_account_repository.h"

#include "common/mongodb/collection_ops.h"

namespace vx8importer {

VX10AccountRepository newVX10AccountRepository(const mongodb::Client& client) {
  return VX10AccountRepository(client.Collection("qel", "tbl_account"));
}

Result<VX10AccountDocument> VX10AccountRepository::FindRootAccount() const {
  // The comparison needs both fields of the same document, which only a
  // server-side expression can express.
  mongodb::BsonHandle filter(BCON_NEW("$where", BCON_UTF8("this._id == this.account_default")));
  return mongodb::FindExisting<VX10AccountDocument>(coll_.get(), *filter);
}

}  // namespace vx8importer
