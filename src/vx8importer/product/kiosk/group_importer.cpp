/*
 * Fits the one group form of older targets to kiosk_common::GroupPath and passes each call
 * straight on to it. GroupImporter adds only the owning importer's product type, and
 * NewGroupImporter returns it behind the kiosk_common interface.
 */
#include "vx8importer/product/kiosk/group_importer.h"

#include "vx8importer/product/kiosk/repositories.h"

namespace kiosk {
namespace {

using kiosk_common::PolicyImporter;

constexpr kiosk_common::GroupForm<VX10Group> kGroups{
    .repository = kGroupRepository,
    .convert = &ToVX10Group,
    .create_policy = &PolicyImporter::CreateGroupPolicy,
    .to_vantor_group = &kiosk_common::ToVantorGroup,
};

}  // namespace

GroupImporter::GroupImporter(std::string product_type, std::string root_account_id, const mongodb::Client& client,
                             std::shared_ptr<const PolicyImporter> policy_importer)
    : product_type_(std::move(product_type)),
      groups_(kGroups, std::move(root_account_id), client, std::move(policy_importer)) {}

Result<vx8importer::RecordOutcome> GroupImporter::Check(const kiosk_common::VX8Group& group) const {
  return groups_.Check(group);
}

Result<vx8importer::RecordOutcome> GroupImporter::Send(const kiosk_common::VX8Group& group) const {
  // Passes the owning importer's product type, not the group's own, so a "QJ5" importer passes
  // "QJ5" whatever the group's record says.
  return groups_.Send(group, product_type_);
}

kiosk_common::GroupLookup GroupImporter::Lookup(const kiosk_common::VX8Group& group) const {
  return groups_.Lookup(group);
}

std::unique_ptr<const kiosk_common::GroupImporter> NewGroupImporter(
    std::string product_type, std::string root_account_id, const mongodb::Client& client,
    std::shared_ptr<const PolicyImporter> policy_importer) {
  // A client without a connection gives a null pointer rather than an error, so callers must test
  // the result before using it.
  if (client.get() == nullptr) return nullptr;
  return std::make_unique<const GroupImporter>(std::move(product_type), std::move(root_account_id), client,
                                               std::move(policy_importer));
}

}  // namespace kiosk
