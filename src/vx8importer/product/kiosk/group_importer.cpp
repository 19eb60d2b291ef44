/*
 * Binds the older group form to the shared group path. A record is first decoded, then handed to
 * that path together with the product type the importer was built with, so one class serves both
 * models.
 */
#include "vx8importer/product/kiosk/group_importer.h"

#include "vx8importer/product/kiosk/repositories.h"

namespace kiosk {
namespace {

using kiosk_common::PolicyImporter;

// Constant because it holds only a description and function pointers; the account, client and pass
// arrive per importer.
constexpr kiosk_common::GroupForm<VX10Group> kGroups{
    .repository = kGroupRepository,
    .convert = &ToVX10Group,
    .create_policy = &PolicyImporter::CreateGroupPolicy,
    .to_vantor_group = &kiosk_common::ToVantorGroup,
};

}  // namespace

GroupImporter::GroupImporter(std::string product_type, std::string root_account_id, const mongodb::Client& client,
                             std::shared_ptr<const PolicyImporter> policy_importer, vx8importer::Pass pass)
    : product_type_(std::move(product_type)),
      groups_(kGroups, std::move(root_account_id), client, std::move(policy_importer), pass) {}

// A record that cannot be decoded returns its error here, before the group path is entered.
Result<vx8importer::RecordOutcome> GroupImporter::ImportGroup(const vx8importer::InventoryRecord& record) const {
  Result<kiosk_common::VX8Group> group = kiosk_common::StartGroupImport(record, product_type_);
  if (!group) return Fail(group.error());
  return groups_.Import(*group, product_type_);
}

std::unique_ptr<const GroupImporter> NewGroupImporter(std::string product_type, std::string root_account_id,
                                                      const mongodb::Client& client,
                                                      std::shared_ptr<const PolicyImporter> policy_importer,
                                                      vx8importer::Pass pass) {
  // Checked before construction, which already uses the client; callers must test for null.
  if (client.get() == nullptr) return nullptr;
  return std::make_unique<const GroupImporter>(std::move(product_type), std::move(root_account_id), client,
                                               std::move(policy_importer), pass);
}

}  // namespace kiosk
