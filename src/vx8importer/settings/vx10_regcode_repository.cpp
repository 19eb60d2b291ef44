#include "vx8importer/settings/vx10_regcode_repository.h"

#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/keyed_update.h"
#include "commons/strutil/blank.h"

namespace vx8importer {
namespace {

constexpr auto kByID = document::Keys<VX10RegcodeDocument>("_id");
constexpr auto kByAccount = document::Keys<VX10RegcodeDocument>("account_id");
constexpr auto kSetCode = document::Keys<VX10RegcodeDocument>("mobile_regcode");

}  // namespace

VX10RegCodeRepository newVX10RegCodeRepository(const mongodb::Client& client) {
  return VX10RegCodeRepository(client.Collection("qel", "mobile_regcodes"));
}

Result<std::optional<VX10RegcodeDocument>> VX10RegCodeRepository::FindByAccountID(std::string_view account_id) const {
  if (strutil::IsBlank(account_id)) return std::optional<VX10RegcodeDocument>();
  VX10RegcodeDocument probe;
  probe.AccountID = account_id;
  Result<document::Bson> filter = document::EncodeKeys(probe, kByAccount);
  if (!filter) return Fail(filter.error());
  return mongodb::FindOne<VX10RegcodeDocument>(coll_.get(), **filter);
}

Status VX10RegCodeRepository::Update(const VX10RegcodeDocument& doc) const {
  // Either blank field ends in success without a write, so an empty code cannot erase a stored
  // one.
  if (strutil::IsBlank(doc.AccountID) || strutil::IsBlank(doc.RegCode)) return {};
  return mongodb::UpdateByKeys(coll_.get(), doc, kByID, kSetCode, mongodb::IfNoMatch::kWriteNothing);
}

Result<mongodb::StoredComparison> VX10RegCodeRepository::CompareUpdate(const VX10RegcodeDocument& doc) const {
  return mongodb::CompareUpdate(coll_.get(), mongodb::EncodeUpdate(doc, kByID, kSetCode));
}

}  // namespace vx8importer
