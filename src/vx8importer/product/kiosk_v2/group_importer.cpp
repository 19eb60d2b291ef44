/*
 * Routes each kiosk group record to one of two import paths and supplies what distinguishes them.
 * Each path is driven by a constant table naming its collection, its conversion, its policy step
 * and its platform conversion, so the import steps themselves are shared. The importer holds both
 * paths at once, because the choice is made per record and not when it is built.
 */
#include "vx8importer/product/kiosk_v2/group_importer.h"

#include <fmt/format.h>

#include "vx8importer/product/kiosk_common/conversions.h"
#include "vx8importer/product/kiosk_v2/conversions.h"
#include "vx8importer/product/kiosk_v2/repositories.h"

namespace kiosk_v2 {
namespace {

using kiosk_common::GroupForm;
using kiosk_common::PolicyImporter;
using kiosk_common::VX10QJ5Group;

// QJ4 groups keep their settings undecoded in `qj4_vpacks`; their platform
// group is always a "KIOSK" one.
constexpr GroupForm<VX10QJ4Group> kQJ4Groups{
    .repository = kGroupQJ4Repository,
    .convert = &ToVX10Qj4Group,
    .create_policy = &PolicyImporter::CreateQJ4GroupPolicy,
    .to_vantor_group = &ToVantorGroup,
};

// The four entries must agree on the stored type, VX10QJ5Group: what convert returns is what the
// repository and to_vantor_group work with.
constexpr GroupForm<VX10QJ5Group> kQJ5Groups{
    .repository = kGroupQJ5Repository,
    .convert = &kiosk_common::ToVX10Qj5Group,
    .create_policy = &PolicyImporter::CreateQJ5GroupPolicy,
    .to_vantor_group = &kiosk_common::ToVantorGroup,
};

}  // namespace

// Members are initialised in declaration order, so qj4_groups_ copies the account and policy
// importer before qj5_groups_ moves them. Swapping the two members in the class would hand the QJ4
// path moved-from values.
GroupImporter::GroupImporter(std::string product_type, std::string root_account_id, const mongodb::Client& client,
                             std::shared_ptr<const PolicyImporter> policy_importer, vx8importer::Pass pass)
    : product_type_(std::move(product_type)),
      qj4_groups_(kQJ4Groups, root_account_id, client, policy_importer, pass),
      qj5_groups_(kQJ5Groups, std::move(root_account_id), client, std::move(policy_importer), pass) {}

Result<vx8importer::RecordOutcome> GroupImporter::ImportGroup(const vx8importer::InventoryRecord& record) const {
  Result<kiosk_common::VX8Group> group = kiosk_common::StartGroupImport(record, product_type_);
  if (!group) return Fail(group.error());
  // The record's own type decides, not product_type_: an importer built for "KIOSK" that receives
  // a "QJ5" group still takes the QJ5 path. The comparison is exact, so an empty or differently
  // cased type falls through to the failure.
  if (group->ProductType == "QJ5") return ImportQJ5Group(*group);
  if (group->ProductType == "KIOSK") return ImportQJ4Group(*group);
  return Fail(fmt::format("unknown product type: {}", group->ProductType));
}

// Passes on the owner's product type, which may differ from the group's.
Result<vx8importer::RecordOutcome> GroupImporter::ImportQJ4Group(const kiosk_common::VX8Group& group) const {
  return qj4_groups_.Import(group, product_type_);
}

Result<vx8importer::RecordOutcome> GroupImporter::ImportQJ5Group(const kiosk_common::VX8Group& group) const {
  return qj5_groups_.Import(group, product_type_);
}

std::unique_ptr<const GroupImporter> NewGroupImporter(std::string product_type, std::string root_account_id,
                                                      const mongodb::Client& client,
                                                      std::shared_ptr<const PolicyImporter> policy_importer,
                                                      vx8importer::Pass pass) {
  // Tested before construction, since the constructor hands the client to both group paths.
  // Callers must check for null.
  if (client.get() == nullptr) return nullptr;
  return std::make_unique<const GroupImporter>(std::move(product_type), std::move(root_account_id), client,
                                               std::move(policy_importer), pass);
}

}  // namespace kiosk_v2
