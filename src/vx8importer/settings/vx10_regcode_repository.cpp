#include "vx8importer/settings/vx10_regcode_repository.h"

#include "commons/strutil/blank.h"
#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"

namespace vx8importer {
namespace {

constexpr auto kByID = document::Keys<VX10RegcodeDocument>("_id");
constexpr auto kByAccount = document::Keys<VX10RegcodeDocument>("account_id");
constexpr auto kSetCode = document::Keys<VX10RegcodeDocument>("mobile_regcode");

}  // namespace

VX10RegCodeRepository newVX10RegCodeRepository(const mongodb::Client& client) {
  return VX10RegCodeRepository(client.Collection("qel", "mobile_regcodes"));
}

Result<std::optional<VX10RegcodeDocument>> VX10RegCodeRepository::FindByAccountID(std::string_view accountID) const {
  if (strutil::IsBlank(accountID)) return std::optional<VX10RegcodeDocument>();
  VX10RegcodeDocument probe;
  probe.AccountID = accountID;
  Result<document::Bson> filter = document::EncodeKeys(probe, kByAccount);
  if (!filter) return Fail(filter.error());
  return mongodb::FindOne<VX10RegcodeDocument>(coll_.get(), **filter);
}

Status VX10RegCodeRepository::Update(const VX10RegcodeDocument& doc) const {
  if (strutil::IsBlank(doc.AccountID) || strutil::IsBlank(doc.RegCode)) return {};
  Result<document::Bson> filter = document::EncodeKeys(doc, kByID);
  if (!filter) return Fail(filter.error());
  Result<document::Bson> update = document::SetUpdate(doc, kSetCode);
  if (!update) return Fail(update.error());
  return mongodb::UpdateOne(coll_.get(), **filter, **update, /*upsert=*/false);
}

}  // namespace vx8importer
