#include "vx8importer/vx10_account_repository.h"

#include <optional>

#include "vx8importer/vx10_settings_collection.h"

namespace vx8importer {

VX10AccountRepository newVX10AccountRepository(const mongodb::Client& client) {
  return VX10AccountRepository(client.Collection("qel", "tbl_account"));
}

Result<VX10AccountDocument> VX10AccountRepository::FindRootAccount() const {
  // The comparison needs both fields of the same document, which only a
  // server-side expression can express.
  mongodb::BsonHandle filter(BCON_NEW("$where", BCON_UTF8("this._id == this.account_default")));
  Result<std::optional<VX10AccountDocument>> found = FindOne<VX10AccountDocument>(coll_.get(), *filter);
  if (!found) return Fail(found.error());
  if (!found->has_value()) return Fail(ErrNoDocuments);
  return std::move(**found);
}

}  // namespace vx8importer
